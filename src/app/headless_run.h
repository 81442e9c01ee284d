#pragma once

#include "platform/storage/file_prefs.h"

#include <filesystem>

namespace zarnavo::app {

// Starts the game without a window on the profile in `profileDir`, plays one spin to its end (stored
// as any spin is) and prints its outcome, saying whether it was stored. Returns the process exit code:
// 0, or 1 when the profile cannot be used or the progress could not be saved. Only a throwaway
// profile is saved as Scratch.
int RunHeadlessSpin(const std::filesystem::path& profileDir, const std::filesystem::path& assetDir,
                    platform::Durability durability = platform::Durability::Durable);

}  // namespace zarnavo::app
