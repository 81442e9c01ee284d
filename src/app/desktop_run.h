#pragma once

#include "app/options.h"

#include <filesystem>

namespace zarnavo::app {

// Plays the game in a window on the display, on the profile in `profileDir`, until the window
// closes (or --frames frames have run). Without a display it says so, points at --screenshot and
// returns 1.
int RunDesktop(const Options& options, const std::filesystem::path& profileDir);

}  // namespace zarnavo::app
