#pragma once

#include "platform/secure_prefs.h"

#include <filesystem>
#include <memory>

namespace zarnavo::app {

// Opens the saved state in `dir`, printing what was repaired on the way; nothing when the profile
// cannot be used at all (the reason is printed).
std::unique_ptr<platform::SecurePrefs> OpenProfile(const std::filesystem::path& dir);

}  // namespace zarnavo::app
