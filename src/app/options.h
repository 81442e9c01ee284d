#pragma once

#include <array>
#include <filesystem>
#include <optional>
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
    // How the sandbox ad network behaves in the window and the screenshots: normal, offline, no-fill
    // or fail-show.
    std::string testAds = "normal";
    // How the sandbox games service behaves in the window and the screenshots: normal or offline.
    std::string testGames = "normal";
    // The games server to play on, in place of the deployment's games_server (empty: the deployment's).
    std::string gamesServer;
    // How the window shows its frames: auto, software or accelerated; empty leaves it to
    // $ZARNAVO_DISPLAY, else auto.
    std::string display;
};

// Parses the arguments after the program name; on a bad argument returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The usage text of --help.
std::string UsageText();

// Where the saved state lives by default: $XDG_DATA_HOME/zarnavo, else ~/.local/share/zarnavo.
std::filesystem::path DefaultProfileDir();

// Where fetched files are kept, a folder that holds nothing else: with --profile or
// --scratch-profile, the profile's "cache" folder (so tests keep to it); else
// $XDG_CACHE_HOME/zarnavo/promotion, else ~/.cache/zarnavo/promotion.
std::filesystem::path CacheDir(const Options& options, const std::filesystem::path& profileDir);

}  // namespace zarnavo::app
