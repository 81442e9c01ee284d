#pragma once

#include <filesystem>

namespace zarnavo::app {

// Starts the game without a window on the profile in `profileDir`, plays one spin to its end (stored
// as any spin is) and prints its outcome, saying whether it was stored. Returns the process exit code:
// 0, or 1 when the profile cannot be used or the progress could not be saved.
int RunHeadlessSpin(const std::filesystem::path& profileDir, const std::filesystem::path& assetDir);

}  // namespace zarnavo::app
