/*
 * Runs argument lists through ParseOptions and checks either the options that come back or the
 * wording of the refusal. Most tests walk a table in which a null text marks the opposite outcome,
 * and pass TEST_OPTIONS so that the parser knows which --test-NAME options exist. The later tests
 * follow a parsed mode onward: UsageText must list it, and UseProfileStandIn must hand it to the
 * object whose name it was stored under. One test changes two environment variables of the whole
 * process and puts them back at its end.
 */
#include "app/options.h"
#include "app/profile.h"
#include "platform/standin/sandbox_ads.h"
#include "platform/standin/sandbox_games.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

using zarnavo::app::ParseOptions;
using zarnavo::app::UsageText;
using zarnavo::platform::standin::ProfileStandIn;
using zarnavo::platform::standin::TestMode;
using zarnavo::platform::standin::TestOption;

namespace {

// The stand-ins of the window, whose modes the command line sets.
const std::array<const TestOption*, 2> TEST_OPTIONS{&zarnavo::platform::standin::SandboxAds::TEST_OPTION,
                                                    &zarnavo::platform::standin::SandboxGames::TEST_OPTION};

}  // namespace

// A safe area is x, y, width and height, and it is measured against the screen of the same command
// line, whichever of the two options comes first. Without --screen the refusals name 640x1136.
TEST(Options, TheSafeAreaLiesInsideTheScreenAndTheScreenHasAMaximum)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    };
    // Touching the edge is allowed: 88 + 1048 is exactly 1136, and 0.25 + 1919.75 is exactly 1920.
    // One pixel more is refused, as is 1100 + 100 = 1200 on a height of 1136. The two screen
    // limits are separate: 8193x100 has few pixels but too long a side, while 8192x8192 keeps to
    // the side limit and breaks the total. 16384x16384 breaks both and gets the message about the
    // side.
    const Case cases[] = {
        {{"--safe", "0,0,640,1136"}, nullptr},
        {{"--safe", "0,88,640,1048"}, nullptr},
        {{"--safe", "0,0,1080,1800", "--screen", "1080x1920"}, nullptr},
        {{"--screen", "1080x1920", "--safe", "0.5,0.25,1079.5,1919.75"}, nullptr},
        {{"--screen", "8192x4608"}, nullptr},
        {{"--screen", "4608x8192"}, nullptr},
        {{"--safe", "0,0,1e6,1e6", "--screenshot", "x.png"}, "inside the 640x1136 screen"},
        {{"--safe", "0,0,641,1136"}, "inside the 640x1136 screen"},
        {{"--safe", "-1,0,100,100"}, "inside the 640x1136 screen"},
        {{"--safe", "0,1100,640,100"}, "inside the 640x1136 screen"},
        {{"--safe", "0,0,1080,1920"}, "inside the 640x1136 screen"},
        {{"--safe", "0,0,1080,1800", "--screen", "1080x1700"}, "inside the 1080x1700 screen"},
        {{"--screen", "8193x100"}, "at most 8192 pixels a side"},
        {{"--screen", "8192x8192"}, "8192x4608 pixels in all"},
        {{"--screen", "16384x16384"}, "at most 8192 pixels a side"},
    };
    for (const auto& c : cases) {
        // The arguments joined together name the failing row, since the expectations let the loop
        // go on to the next one.
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        // A new string for each row, so the text searched below can come from no earlier row.
        std::string error;
        const auto options = ParseOptions(c.args, TEST_OPTIONS, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(options.has_value()) << joined << error;
        } else {
            EXPECT_FALSE(options.has_value()) << joined;
            EXPECT_NE(error.find(c.error), std::string::npos) << joined << ": " << error;
        }
    }
}

// The address is stored as it was typed, with its final slash.
TEST(Options, AGamesServerIsAnHttpOrHttpsAddress)
{
    std::string error;
    const auto options = ParseOptions({"--games-server", "https://games.example/"}, TEST_OPTIONS, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->gamesServer, "https://games.example/");
    // These fail in different ways: another scheme, no scheme, no host, and a space within the
    // host.
    for (const char* bad : {"file:///etc/passwd", "games.example", "http://", "http://a b"}) {
        EXPECT_FALSE(ParseOptions({"--games-server", bad}, TEST_OPTIONS, error).has_value()) << bad;
        EXPECT_NE(error.find("wants an http or https address"), std::string::npos) << error;
    }
    // With no value after the option the parse fails as well; here the wording is left open.
    EXPECT_FALSE(ParseOptions({"--games-server"}, TEST_OPTIONS, error).has_value());
}

// A scratch profile needs a run without the ordinary window, and it excludes --profile, since both
// would say where the progress goes.
TEST(Options, AScratchProfileIsForHeadlessRunsAndScreenshotsWithoutAProfile)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    };
    // The first two rows swap the options, so the check has to wait until the whole line has been
    // read.
    const Case cases[] = {
        {{"--headless", "--scratch-profile"}, nullptr},
        {{"--scratch-profile", "--headless", "--script", "s.txt"}, nullptr},
        {{"--screenshot", "x.png", "--scratch-profile"}, nullptr},
        {{"--scratch-profile"}, "runs with --headless or --screenshot"},
        {{"--headless", "--scratch-profile", "--profile", "p"}, "do not go together"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, TEST_OPTIONS, error);
        // front() and back() need at least one argument, so a row with an empty list must not be
        // added to this table.
        SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
        if (c.error == nullptr) {
            // This has to be an ASSERT, because the next lines read through the optional.
            ASSERT_TRUE(options.has_value()) << error;
            EXPECT_TRUE(options->scratchProfile);
            // With a scratch profile the cache is the folder "cache" inside the directory passed
            // in, unlike the run on the default profile further down, which gets another folder
            // name.
            EXPECT_EQ(zarnavo::app::CacheDir(*options, "/tmp/x"), std::filesystem::path("/tmp/x/cache"));
        } else {
            EXPECT_FALSE(options.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// Leaving the option out gives an empty text, which stays distinct from an explicit "auto". Both
// spellings, with a space and with an equals sign, are accepted.
TEST(Options, TheDisplayPathIsAutoSoftwareOrAccelerated)
{
    struct Case {
        std::vector<std::string> args;
        const char* display;  // nullptr: refused
    };
    const Case cases[] = {
        {{}, ""},
        {{"--display", "software"}, "software"},
        {{"--display=accelerated"}, "accelerated"},
        {{"--display", "auto"}, "auto"},
        {{"--display", "gl"}, nullptr},
        {{"--display"}, nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, TEST_OPTIONS, error);
        // The first row has no arguments, and back() on an empty vector is undefined, hence the
        // fixed text.
        const std::string what = c.args.empty() ? "no options" : c.args.back();
        if (c.display == nullptr) {
            EXPECT_FALSE(options.has_value()) << what;
            // The message must name the option both for an unknown word and for a missing value.
            EXPECT_NE(error.find("--display"), std::string::npos) << what << ": " << error;
        } else {
            ASSERT_TRUE(options.has_value()) << what << ": " << error;
            EXPECT_EQ(options->display, c.display) << what;
        }
    }
}

// Points both desktop directories at one path, the case in which profile and cache could end up in
// the same folder. The variables belong to the whole process, so later tests would see the changed
// values if they were not put back.
TEST(Options, TheCacheNeverSharesTheProfilesFolderEvenWhenTheDesktopDirectoriesAreOne)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // The values are copied because setenv may invalidate what getenv returned. After this the two
    // pointers serve only to tell whether a variable was set at all.
    const std::string keptData = data != nullptr ? data : "";
    const std::string keptCache = cache != nullptr ? cache : "";
    setenv("XDG_DATA_HOME", "/tmp/one", 1);
    setenv("XDG_CACHE_HOME", "/tmp/one", 1);
    std::string error;
    const auto options = ParseOptions({"--headless"}, TEST_OPTIONS, error);
    ASSERT_TRUE(options) << error;
    // The default profile directory is worked out from the environment at this call, so it has to
    // come after the setenv calls.
    const auto profile = zarnavo::app::DefaultProfileDir();
    EXPECT_EQ(profile, std::filesystem::path("/tmp/one/zarnavo"));
    // The cache lands in a subfolder of its own, /tmp/one/zarnavo/promotion, and so stays apart
    // from the profile's files even under a shared root.
    EXPECT_EQ(zarnavo::app::CacheDir(*options, profile), std::filesystem::path("/tmp/one/zarnavo/promotion"));
    // A variable that was unset must be removed again, since setting it to an empty text is a
    // different state. `was` is compared with null and not read through, as it may be stale by
    // now.
    const auto restore = [](const char* name, const char* was, const std::string& value) {
        if (was != nullptr) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    restore("XDG_DATA_HOME", data, keptData);
    restore("XDG_CACHE_HOME", cache, keptCache);
}

// Each stand-in's --test-NAME takes one of its modes, and nothing else; an option for another
// stand-in, or none, leaves it as usual.
TEST(Options, EachStandInsTestModeIsOneOfItsModes)
{
    struct Case {
        std::vector<std::string> args;
        const char* ads;    // nullptr: refused; "": not set
        const char* games;  // as `ads`
    };
    // A repeated option takes its last value, as in fail-show followed by normal. The words are
    // matched per option and with their case: no-fill suits --test-ads but not --test-games, and
    // "Offline" is unknown.
    const Case cases[] = {
        {{}, "", ""},
        {{"--test-ads", "offline"}, "offline", ""},
        {{"--test-ads=no-fill", "--test-games", "offline"}, "no-fill", "offline"},
        {{"--test-ads", "fail-show", "--test-ads", "normal"}, "normal", ""},
        {{"--test-games=normal"}, "", "normal"},
        {{"--test-ads", "no-fill", "--test-games", "no-fill"}, nullptr, nullptr},
        {{"--test-ads", "Offline"}, nullptr, nullptr},
        {{"--test-ads"}, nullptr, nullptr},
        {{"--test-games="}, nullptr, nullptr},
        {{"--test-permission", "normal"}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, TEST_OPTIONS, error);
        std::string what;
        for (const auto& arg : c.args) what += arg + " ";
        // One null is enough to mark a refused row, so such rows carry null in both columns.
        if (c.ads == nullptr) {
            EXPECT_FALSE(options.has_value()) << what;
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        ASSERT_TRUE(options.has_value()) << what << ": " << error;
        // The names are the keys of testModes, that is the part of the option after --test-.
        for (const auto& [name, mode] : {std::pair{"ads", c.ads}, std::pair{"games", c.games}}) {
            const auto set = options->testModes.find(name);
            // A missing entry counts as the empty text, so a row can say "not set" for one name
            // while giving a mode for the other.
            EXPECT_EQ(set != options->testModes.end() ? set->second : "", mode) << what << name;
        }
    }
    // The full wording is fixed here: two modes are joined by "or" alone, four by commas with "or"
    // before the last.
    std::string error;
    EXPECT_FALSE(ParseOptions({"--test-games", "no-fill"}, TEST_OPTIONS, error).has_value());
    EXPECT_EQ(error, "option '--test-games' wants normal or offline, not 'no-fill'");
    EXPECT_FALSE(ParseOptions({"--test-ads", "x"}, TEST_OPTIONS, error).has_value());
    EXPECT_EQ(error, "option '--test-ads' wants normal, offline, no-fill or fail-show, not 'x'");
}

// The help names every mode with what it does, wrapped under the option's text.
TEST(Options, TheHelpListsTheStandInsModes)
{
    // The text starts at column 21 for both options, so the shorter name gets more padding, and
    // wrapped lines are indented by the same 21 spaces. A mode without a description appears as
    // its bare word, like normal. The last piece pins the order: --games-server follows directly.
    const std::string usage = UsageText(TEST_OPTIONS);
    EXPECT_NE(usage.find("  --test-ads MODE    how the sandbox ad network behaves: normal, offline (nothing loads),\n"
                         "                     no-fill (no ad to serve) or fail-show (ads fail to show)\n"
                         "  --test-games MODE  how the sandbox games service behaves: normal or offline (sign-in\n"
                         "                     fails, reports are refused)\n"
                         "  --games-server URL"),
              std::string::npos)
        << usage;
    EXPECT_EQ(UsageText({}).find("--test-"), std::string::npos) << "a bundle without stand-ins has no test options";
}

namespace {

// A stand-in that notes the file and the mode it was handed.
class NotedStandIn final : public ProfileStandIn {
public:
    // The option is kept as a pointer and not owned, so it must outlive this object; null means
    // that there are no test modes.
    explicit NotedStandIn(const TestOption* option) : _option(option) {}

    std::string_view Name() const override { return "light"; }
    std::string_view StateFileName() const override { return "light.txt"; }
    void UseStateFile(std::filesystem::path path) override { file = std::move(path); }
    const TestOption* Option() const override { return _option; }
    // Appends instead of overwriting, so a test sees how many times a mode was set as well as
    // which. The word is copied into a string, as a view may not outlast the call.
    void SetMode(std::string_view word) override { modes.emplace_back(word); }

    std::filesystem::path file;
    std::vector<std::string> modes;

private:
    const TestOption* _option;
};

// The first entry is the usual mode, the one set when the options ask for nothing.
constexpr TestMode LIGHT_MODES[]{{"on", ""}, {"off", "dark"}, {"blink", "on and off"}};
// The name "light" must equal what Name() returns, for it is the key used in testModes below.
constexpr TestOption LIGHT{"light", "how the light behaves", LIGHT_MODES};

}  // namespace

// Each stand-in gets its own file in the profile, and the mode the options ask for by its name, or
// its usual one; one without test modes gets no mode at all.
TEST(ProfileStandIns, EachTakesItsFileInTheProfileAndTheModeAskedForIt)
{
    struct Case {
        // The comparator is part of the map's type and has to match that of Options::testModes for
        // the assignment below.
        std::map<std::string, std::string, std::less<>> testModes;
        std::vector<std::string> modes;
    };
    // With nothing asked the first mode, "on", is set. An entry for "ads" has no effect here:
    // beside "light" it is passed over, and alone, even with the word "blink", it still leaves
    // "on".
    for (const Case& c : {Case{{}, {"on"}}, Case{{{"light", "blink"}}, {"blink"}},
                          Case{{{"ads", "off"}, {"light", "off"}}, {"off"}}, Case{{{"ads", "blink"}}, {"on"}}}) {
        zarnavo::app::Options options;
        options.testModes = c.testModes;
        NotedStandIn standIn(&LIGHT);
        zarnavo::app::UseProfileStandIn(standIn, options, "/profile");
        EXPECT_EQ(standIn.file, std::filesystem::path("/profile/light.txt"));
        // Comparing the whole list also proves that SetMode ran exactly once. The size printed on
        // failure hints at the row.
        EXPECT_EQ(standIn.modes, c.modes) << c.testModes.size();
    }
    // A mode is asked for under the right name, yet Option() is null, so SetMode must not be
    // called; the state file is still assigned.
    zarnavo::app::Options options;
    options.testModes = {{"light", "off"}};
    NotedStandIn withoutModes(nullptr);
    zarnavo::app::UseProfileStandIn(withoutModes, options, "/profile");
    EXPECT_EQ(withoutModes.file, std::filesystem::path("/profile/light.txt"));
    EXPECT_TRUE(withoutModes.modes.empty());
}
