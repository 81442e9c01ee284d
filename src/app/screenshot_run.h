#pragma once

#include "app/options.h"

#include <iosfwd>

namespace zarnavo::app {

// Runs the game without a window (SDL's offscreen output, the software renderer, no sound),
// plays the --script first if there is one, and writes the last frame to the --screenshot file.
// The saved state is the --profile's, else a throwaway one. Returns 0 when the picture was written,
// 1 when an expectation failed, the picture could not be made or the progress could not be saved, 2
// for a script that does not parse or cannot be read.
int RunScreenshot(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace zarnavo::app
