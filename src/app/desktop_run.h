#pragma once

#include "app/options.h"
#include "platform/screen.h"

#include <filesystem>
#include <iosfwd>

namespace zarnavo::app {

// The phone screen the options ask for: 640 x 1136 with a full safe area and unknown dpi unless
// --screen, --safe or --dpi say otherwise.
platform::Screen ScreenFrom(const Options& options);

// Plays the game in a window on the display, on the profile in `profileDir`, until the window
// closes (or --frames frames have run). Without a display it says so, points at --screenshot and
// returns 1.
int RunDesktop(const Options& options, const std::filesystem::path& profileDir);

// Runs the game without a window (SDL's offscreen output, the software renderer, no sound),
// plays the --script first if there is one, and writes the last frame to the --screenshot file.
// The saved state is the --profile's, else a throwaway one. Returns 0 when the picture was written,
// 1 when an expectation failed or the picture could not be made, 2 for a script that does not parse.
int RunScreenshot(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace zarnavo::app
