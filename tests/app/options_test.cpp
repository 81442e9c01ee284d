#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

using zarnavo::app::ParseOptions;

TEST(Options, TheSafeAreaLiesInsideTheScreenAndTheScreenHasAMaximum)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    };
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
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        std::string error;
        const auto options = ParseOptions(c.args, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(options.has_value()) << joined << error;
        } else {
            EXPECT_FALSE(options.has_value()) << joined;
            EXPECT_NE(error.find(c.error), std::string::npos) << joined << ": " << error;
        }
    }
}

TEST(Options, AGamesServerIsAnHttpOrHttpsAddress)
{
    std::string error;
    const auto options = ParseOptions({"--games-server", "https://games.example/"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->gamesServer, "https://games.example/");
    for (const char* bad : {"file:///etc/passwd", "games.example", "http://", "http://a b"}) {
        EXPECT_FALSE(ParseOptions({"--games-server", bad}, error).has_value()) << bad;
        EXPECT_NE(error.find("wants an http or https address"), std::string::npos) << error;
    }
    EXPECT_FALSE(ParseOptions({"--games-server"}, error).has_value());
}

TEST(Options, AScratchProfileIsForHeadlessRunsAndScreenshotsWithoutAProfile)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"--headless", "--scratch-profile"}, nullptr},
        {{"--scratch-profile", "--headless", "--script", "s.txt"}, nullptr},
        {{"--screenshot", "x.png", "--scratch-profile"}, nullptr},
        {{"--scratch-profile"}, "runs with --headless or --screenshot"},
        {{"--headless", "--scratch-profile", "--profile", "p"}, "do not go together"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, error);
        SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
        if (c.error == nullptr) {
            ASSERT_TRUE(options.has_value()) << error;
            EXPECT_TRUE(options->scratchProfile);
            EXPECT_EQ(zarnavo::app::CacheDir(*options, "/tmp/x"), std::filesystem::path("/tmp/x/cache"));
        } else {
            EXPECT_FALSE(options.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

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
        const auto options = ParseOptions(c.args, error);
        const std::string what = c.args.empty() ? "no options" : c.args.back();
        if (c.display == nullptr) {
            EXPECT_FALSE(options.has_value()) << what;
            EXPECT_NE(error.find("--display"), std::string::npos) << what << ": " << error;
        } else {
            ASSERT_TRUE(options.has_value()) << what << ": " << error;
            EXPECT_EQ(options->display, c.display) << what;
        }
    }
}

TEST(Options, TheCacheNeverSharesTheProfilesFolderEvenWhenTheDesktopDirectoriesAreOne)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string keptData = data != nullptr ? data : "";
    const std::string keptCache = cache != nullptr ? cache : "";
    setenv("XDG_DATA_HOME", "/tmp/one", 1);
    setenv("XDG_CACHE_HOME", "/tmp/one", 1);
    std::string error;
    const auto options = ParseOptions({"--headless"}, error);
    ASSERT_TRUE(options) << error;
    const auto profile = zarnavo::app::DefaultProfileDir();
    EXPECT_EQ(profile, std::filesystem::path("/tmp/one/zarnavo"));
    EXPECT_EQ(zarnavo::app::CacheDir(*options, profile), std::filesystem::path("/tmp/one/zarnavo/promotion"));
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
