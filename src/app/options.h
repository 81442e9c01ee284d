#pragma once

#include "platform/standin/profile_standin.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarnavo::app {

// The phone screen emulated when --screen does not say.
inline constexpr int DEFAULT_SCREEN_WIDTH = 640;
inline constexpr int DEFAULT_SCREEN_HEIGHT = 1136;

// What the command line asks of the program.
struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    // Play on a fresh throwaway profile, saved without syncing and removed at exit (scripts, timing).
    bool scratchProfile = false;
    std::filesystem::path profile;     // empty: the user's data directory (a throwaway one for screenshots)
    std::filesystem::path script;      // a play script to run headless or before a screenshot
    std::filesystem::path screenshot;  // render the game offscreen into this PNG file
    std::filesystem::path assets;      // empty: $ZARNAVO_ASSETS, else the installed ones, else the build's
    // The phone screen to emulate: size in pixels, safe area (x, y, width, height from the lower-left
    // corner, inside the screen) and dpi; unset parts take the defaults of a 640 x 1136 phone.
    int screenWidth = 0;
    int screenHeight = 0;
    std::optional<std::array<float, 4>> safe;
    std::optional<float> dpi;
    long long frames = 0;  // quit after this many frames; 0 plays until the window closes
    // How the stand-ins behave in the window and the screenshots, by name (`--test-NAME MODE`): one
    // of the modes of their test option; a stand-in not named here behaves as usual.
    std::map<std::string, std::string, std::less<>> testModes;
    // The games server to play on, in place of the deployment's games_server (empty: the deployment's).
    std::string gamesServer;
    // How the window shows its frames: auto, software or accelerated; empty leaves it to
    // $ZARNAVO_DISPLAY, else auto.
    std::string display;
};

// The test options of the stand-ins a program's bundle has (`--test-NAME MODE`).
using TestOptions = std::span<const platform::standin::TestOption* const>;

// Parses the arguments after the program name, with the stand-ins' `testOptions`; on a bad
// argument returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, TestOptions testOptions, std::string& error);

// The usage text of --help, with the stand-ins' `testOptions`.
std::string UsageText(TestOptions testOptions);

// Where the saved state lives by default: $XDG_DATA_HOME/zarnavo, else ~/.local/share/zarnavo.
std::filesystem::path DefaultProfileDir();

// Where fetched files are kept, a folder that holds nothing else: with --profile or
// --scratch-profile, the profile's "cache" folder (so tests keep to it); else
// $XDG_CACHE_HOME/zarnavo/promotion, else ~/.cache/zarnavo/promotion.
std::filesystem::path CacheDir(const Options& options, const std::filesystem::path& profileDir);

}  // namespace zarnavo::app
