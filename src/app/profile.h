#pragma once

#include "platform/storage/file_prefs.h"

#include <filesystem>
#include <memory>

namespace zarnavo::app {

// Opens the saved state in `dir`, printing what was repaired on the way; nothing when the profile
// cannot be used at all (the reason is printed).
std::unique_ptr<platform::FilePrefs> OpenProfile(const std::filesystem::path& dir);

// Writes what is not saved yet and prints any warning the store has gathered; called at exit.
void CloseProfile(platform::FilePrefs& prefs);

}  // namespace zarnavo::app
