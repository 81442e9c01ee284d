/*
 * Turns the command line into an Options value, writes the help and picks the directories for the
 * saved state and the cache. Parsing walks the arguments once, trying each known option in turn; a
 * helper that takes a value moves the index past it. Failures travel as a message in `error` with
 * an empty result. Rules that involve several options are checked after the walk, so the order in
 * which they were given does not matter.
 */
#include "app/options.h"

#include "app/parse.h"
#include "platform/http.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace zarnavo::app {

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE" at args[i]; nothing (and no
// error) when args[i] is another option.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                                     std::string_view what, std::string& error)
{
    // An empty result has two meanings: with `error` untouched the argument is some other option,
    // with `error` set the value is missing. Callers must look at both.
    const std::string& arg = args[i];
    std::string value;
    if (arg == name) {
        // The next argument is taken as it stands, even when it looks like an option: "--profile
        // --headless" names a directory "--headless". Moving `i` keeps the caller's loop from
        // reading the value again.
        if (i + 1 < args.size()) value = args[++i];
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        // The character after the name must be '=', so "--screenshot=a.png" is not mistaken for
        // "--screen", whose name it also starts with.
        value = arg.substr(name.size() + 1);
    } else {
        return std::nullopt;
    }
    // Catches a name at the end of the line, "--profile=" with nothing behind it and an empty
    // argument alike.
    if (value.empty()) {
        error = "option '" + std::string(name) + "' needs " + std::string(what);
        return std::nullopt;
    }
    return value;
}

// The modes of a test option as its help and errors list them: "normal, offline or fail-show",
// with what each does when `isMeant`.
std::string ModeList(const platform::standin::TestOption& test, bool isMeant)
{
    std::string list;
    for (std::size_t i = 0; i < test.modes.size(); ++i) {
        const auto& mode = test.modes[i];
        // The separator depends on the position: none before the first mode, " or " before the
        // last and a comma before the others. With two modes the list is "a or b".
        list += (i == 0 ? "" : i + 1 == test.modes.size() ? " or " : ", ") + std::string(mode.word);
        if (isMeant && !mode.meaning.empty()) list += " (" + std::string(mode.meaning) + ")";
    }
    return list;
}

// `--test-NAME MODE` of one of the stand-ins: true when args[i] is one, with `error` set when its
// mode is not one of the stand-in's.
bool TakeTestMode(const std::vector<std::string>& args, std::size_t& i, TestOptions testOptions, Options& options,
                  std::string& error)
{
    for (const platform::standin::TestOption* test : testOptions) {
        const std::string name = "--test-" + std::string(test->name);
        // Kept apart from `error`, which may already hold the message of an option tried earlier,
        // so that a missing mode here can be told from no match.
        std::string missing;
        const auto mode = TakeValue(args, i, name, "a mode", missing);
        if (!missing.empty()) {
            // Returning true with the message set claims the argument, and the caller then stops
            // on the error.
            error = missing;
            return true;
        }
        if (!mode) continue;
        if (std::none_of(test->modes.begin(), test->modes.end(), [&](const auto& m) { return m.word == *mode; })) {
            error = "option '" + name + "' wants " + ModeList(*test, false) + ", not '" + *mode + "'";
        } else {
            // Keyed by the option's name, so a repeated option replaces its earlier mode.
            options.testModes[std::string(test->name)] = *mode;
        }
        return true;
    }
    return false;
}

// An option's lines of the help: the option in a column of its own, then `text` in lines of at
// most 90 characters.
std::string HelpLines(const std::string& option, std::string_view text)
{
    constexpr std::size_t TEXT_COLUMN = 21;
    constexpr std::size_t WIDTH = 90;
    std::string lines = "  " + option;
    // Pads to column 21: "  --help" is 8 characters and gets 13 spaces. An option that already
    // reaches the column gets a single space, and its text starts further right.
    lines += std::string(lines.size() + 1 < TEXT_COLUMN ? TEXT_COLUMN - lines.size() : 1, ' ');
    // Where the current line begins in `lines`, so that its length can be taken from the whole
    // string.
    std::size_t lineStart = 0;
    bool isLineEmpty = true;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The 1 is the space before the word. A line of 80 characters takes a word of 9, which
        // makes 90, but wraps before one of 10. The first word of a line is placed whatever its
        // length, so an overlong word cannot wrap forever.
        if (!isLineEmpty && lines.size() - lineStart + 1 + word.size() > WIDTH) {
            lines += "\n";
            lineStart = lines.size();
            lines += std::string(TEXT_COLUMN, ' ');
            isLineEmpty = true;
        }
        lines += (isLineEmpty ? "" : " ") + std::string(word);
        isLineEmpty = false;
    }
    return lines + "\n";
}

}  // namespace

// Expects `error` to come in empty, because the test options' branch takes any text in it as a
// failure. The first mistake ends the parsing, and an option given twice keeps its last value.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, TestOptions testOptions, std::string& error)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            // Only noted here, so a mistake elsewhere on the command line is still reported
            // instead of the help.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--scratch-profile") {
            options.scratchProfile = true;
        } else if (const auto value = TakeValue(args, i, "--profile", "a directory", error)) {
            options.profile = *value;
        } else if (const auto script = TakeValue(args, i, "--script", "a file", error)) {
            options.script = *script;
        } else if (const auto shot = TakeValue(args, i, "--screenshot", "a PNG file", error)) {
            options.screenshot = *shot;
        } else if (const auto assets = TakeValue(args, i, "--assets", "a directory", error)) {
            options.assets = *assets;
        } else if (const auto size = TakeValue(args, i, "--screen", "a size such as 1080x1920", error)) {
            if (!ParseSize(*size, options.screenWidth, options.screenHeight)) {
                error = "option '--screen' wants a size such as 1080x1920, " + std::string(SCREEN_LIMITS) + ", not '" +
                        *size + "'";
                return std::nullopt;
            }
        } else if (const auto safe = TakeValue(args, i, "--safe", "X,Y,W,H", error)) {
            // Parsed into a local first; whether it fits the screen is tested after the loop,
            // since --screen may still follow.
            std::array<float, 4> rect{};
            if (!ParseRect(*safe, rect)) {
                error = "option '--safe' wants X,Y,W,H with a width and a height, not '" + *safe + "'";
                return std::nullopt;
            }
            options.safe = rect;
        } else if (const auto dpi = TakeValue(args, i, "--dpi", "a number", error)) {
            float dots = 0.0f;
            // Zero is allowed and stands for an unknown density; a negative number is refused.
            if (!ParseFloat(*dpi, dots) || dots < 0.0f) {
                error = "option '--dpi' wants a number of 0 or more, not '" + *dpi + "'";
                return std::nullopt;
            }
            options.dpi = dots;
        } else if (const auto frames = TakeValue(args, i, "--frames", "a number", error)) {
            if (!ParseNumber(std::string_view(*frames), options.frames) || options.frames <= 0) {
                error = "option '--frames' wants a whole number above 0, not '" + *frames + "'";
                return std::nullopt;
            }
        } else if (TakeTestMode(args, i, testOptions, options, error)) {
            // The argument was a test option either way; a message means its mode was missing or
            // unknown.
            if (!error.empty()) return std::nullopt;
        } else if (const auto server = TakeValue(args, i, "--games-server", "an address", error)) {
            if (!platform::IsFetchableUrl(*server)) {
                error = "option '--games-server' wants an http or https address, not '" + *server + "'";
                return std::nullopt;
            }
            options.gamesServer = *server;
        } else if (const auto display = TakeValue(args, i, "--display", "a display path", error)) {
            // The word is stored as given, so these three spellings, in lower case, are the ones
            // that later code can meet.
            if (*display != "auto" && *display != "software" && *display != "accelerated") {
                error = "option '--display' wants auto, software or accelerated, not '" + *display + "'";
                return std::nullopt;
            }
            options.display = *display;
        } else if (!error.empty()) {
            // An option whose value is missing falls through the whole chain to this point with
            // its message set. This must come before the last branch, which would replace the
            // message with "unknown option".
            return std::nullopt;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    // A script needs one of the two runs without a window. These checks wait for the end of the
    // loop, so "--script FILE --headless" works in either order. They also apply beside --help.
    if (!options.script.empty() && !options.headless && options.screenshot.empty()) {
        error = "--script runs with --headless or --screenshot";
        return std::nullopt;
    }
    if (options.scratchProfile && !options.headless && options.screenshot.empty()) {
        error = "--scratch-profile runs with --headless or --screenshot";
        return std::nullopt;
    }
    // Both name the place of the saved state, and a throwaway one is removed at the end, so a
    // directory given by the user must not be combined with it.
    if (options.scratchProfile && !options.profile.empty()) {
        error = "--scratch-profile and --profile do not go together";
        return std::nullopt;
    }
    if (options.headless && !options.screenshot.empty()) {
        error = "--screenshot and --headless do not go together";
        return std::nullopt;
    }
    // Checked once the screen is known, whichever option came first.
    const int width = options.screenWidth > 0 ? options.screenWidth : DEFAULT_SCREEN_WIDTH;
    const int height = options.screenHeight > 0 ? options.screenHeight : DEFAULT_SCREEN_HEIGHT;
    // Without --screen the default size counts, so "--safe 0,0,1080,1920" alone is measured
    // against 640 x 1136 and refused.
    if (options.safe && !IsInsideScreen(*options.safe, width, height)) {
        error = "option '--safe' wants a safe area inside the " + std::to_string(width) + "x" + std::to_string(height) +
                " screen";
        return std::nullopt;
    }
    return options;
}

// The fixed lines are aligned by hand to the column that HelpLines() pads to, 21 characters in. A
// change to either must be made in both, or the test options stand out of line with the rest.
std::string UsageText(TestOptions testOptions)
{
    std::string testLines;
    for (const platform::standin::TestOption* test : testOptions) {
        // One entry for each test option, with the modes and their meanings, so a new option or
        // mode appears in the help without a change here.
        testLines += HelpLines("--test-" + std::string(test->name) + " MODE",
                               std::string(test->behaves) + ": " + ModeList(*test, true));
    }
    return "Usage: zarnavo [OPTION]...\n"
           "Play Zarnavo, four three-reel slot machines on one screen.\n"
           "\n"
           "Without options the game opens in a window that shows a 640x1136 phone screen, shrunk to fit\n"
           "the display; the window may be resized, and remembers its size. Click, touch or use the keys.\n"
           "\n"
           "  --screen WxH       emulate a phone screen of W x H pixels (default 640x1136, at most\n"
           "                     8192 a side and 8192x4608 in all)\n"
           "  --safe X,Y,W,H     its safe area in pixels from the lower-left corner, inside the\n"
           "                     screen (default: all of it)\n"
           "  --dpi N            its dots per inch (default 0, unknown)\n"
           "  --screenshot FILE  run without a window and write the frame to the PNG file FILE; keeps\n"
           "                     the saved state in a throwaway profile unless --profile is given\n"
           "  --script FILE      with --screenshot or --headless: play the script FILE first\n"
           "  --headless         run without a window: start up, play one spin, print the outcome\n"
           "  --profile DIR      keep the saved state in DIR (default: $XDG_DATA_HOME/zarnavo) and the\n"
           "                     fetched files in DIR/cache (default: $XDG_CACHE_HOME/zarnavo)\n"
           "  --scratch-profile  with --headless or --screenshot: play on a fresh throwaway profile,\n"
           "                     saved without syncing to the disk and removed at exit (for scripts\n"
           "                     and timing; never for a game to keep)\n"
           "  --assets DIR       take the pictures, fonts and sounds from DIR (default: $ZARNAVO_ASSETS,\n"
           "                     else those installed with the program, else the build's)\n"
           "  --frames N         quit after N frames (for tests and timing)\n"
           "  --display PATH     how the window draws: software (SDL's software renderer into the\n"
           "                     window, only what changed), accelerated (the graphics card through\n"
           "                     GL) or auto (default: software where GL would draw on the processor);\n"
           "                     $ZARNAVO_DISPLAY says the same when the option is not given\n" +
           testLines +
           "  --games-server URL play on the games server at URL (zarnavo-games-server) in place of\n"
           "                     the deployment's games_server\n"
           "  --help             show this help and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Keys:\n"
           "  Space, Enter       spin\n"
           "  B                  bet one\n"
           "  M                  max bet (and spin)\n"
           "  F                  free credits\n"
           "  S                  settings\n"
           "  Escape             in a popup or dialog: its close or cancel button; else quit\n"
           "  Tab, arrows        in a popup or dialog: pick a button (Shift+Tab goes back)\n"
           "  Enter              in a popup or dialog: the picked button, else its main one\n"
           "  Space              in a popup or dialog: the picked button\n"
           "  F11                fullscreen on and off\n";
}

std::filesystem::path DefaultProfileDir()
{
    // A relative path in the variable is ignored, so the profile does not depend on the directory
    // the game is started from.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "zarnavo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "zarnavo";
    }
    // With neither variable usable the profile lands in the current directory.
    return std::filesystem::path(".zarnavo");
}

// A profile chosen by the user or made for one run keeps its cache inside, so removing the
// directory removes both. `profileDir` matters only then and in the last fallback.
std::filesystem::path CacheDir(const Options& options, const std::filesystem::path& profileDir)
{
    if (!options.profile.empty() || options.scratchProfile) return profileDir / "cache";
    // A folder of the promotion's own, never the profile's even when the cache and the data
    // directories are one.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        // With both XDG variables set to /data the profile is /data/zarnavo and this is
        // /data/zarnavo/promotion, so clearing the cache folder does not touch the saved state.
        return std::filesystem::path(cache) / "zarnavo" / "promotion";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "zarnavo" / "promotion";
    }
    return profileDir / "cache";
}

}  // namespace zarnavo::app
