#pragma once

#include "app/options.h"
#include "platform/screen.h"

#include <filesystem>

namespace zarnavo::app {

// The phone screen the options ask for: 640 x 1136 with a full safe area and unknown dpi unless
// --screen, --safe or --dpi say otherwise.
platform::Screen ScreenFrom(const Options& options);

// Plays the game in a window on the display, on the profile in `profileDir`, until the window
// closes (or --frames frames have run). Without a display it says so, points at --screenshot and
// returns 1.
int RunDesktop(const Options& options, const std::filesystem::path& profileDir);

}  // namespace zarnavo::app
