#pragma once

#include "app/options.h"

namespace zarnavo::app {

// Plays the game in the browser page's canvas on the profile kept in the browser's database. The
// frame loop is the browser's (one frame per animation frame); this returns at once after handing
// it over, and the game lives as long as the page.
void RunWeb(const Options& options);

}  // namespace zarnavo::app
