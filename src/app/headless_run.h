#pragma once

#include <filesystem>

namespace zarnavo::app {

// Starts the game without a window on the profile in `profileDir`, plays one spin to its end (stored
// as any spin is) and prints its outcome. Returns the process exit code.
int RunHeadlessSpin(const std::filesystem::path& profileDir, const std::filesystem::path& assetDir);

}  // namespace zarnavo::app
