/*
 * Checks how the desktop window's size and state are remembered between runs, from the text format
 * up to the display it opens on. Placements go through formatting and parsing in memory, then
 * through saving and loading in a temporary directory, where damaged or misplaced files must read
 * as nothing. The last tests cover where the file lives, which depends on process-wide environment
 * variables, and how a remembered size is cut down to the usable area.
 */
#include "platform/desktop/window_memory.h"

#include "desktop_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace zarnavo::platform::desktop;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::TempDir;

TEST(WindowMemory, ReadsWhatItWroteAndFallsBackOnDamage)
{
    for (const WindowPlacement placement :
         {WindowPlacement{550, 977, false, false}, WindowPlacement{1200, 800, true, false},
          WindowPlacement{200, 16384, false, true}}) {
        EXPECT_EQ(ParseWindowPlacement(FormatWindowPlacement(placement)), placement);
    }
    struct Case {
        const char* text;
        std::optional<WindowPlacement> read;
    };
    // Keys may come in either order, and blanks, a carriage return, a comment and the unknown key
    // "shade" do no harm. A flag that is not understood, such as "fullscreen = yes", reads as
    // false, while a missing, negative, too small, overflowing or non-numeric size rejects the
    // whole text.
    for (const Case c : {
             Case{"width=640\nheight=1136\n", WindowPlacement{640, 1136, false, false}},
             Case{"  height = 700 # comment\r\nwidth=\t500\nmaximised = true\nshade = blue\n",
                  WindowPlacement{500, 700, true, false}},
             Case{"width=500\nheight=700\nfullscreen = yes\n", WindowPlacement{500, 700, false, false}},
             Case{"", std::nullopt},
             Case{"width=500\n", std::nullopt},
             Case{"width=500\nheight=-700\n", std::nullopt},
             Case{"width=500\nheight=70\n", std::nullopt},
             Case{"width=500\nheight=99999999999999999999\n", std::nullopt},
             Case{"width=500px\nheight=700\n", std::nullopt},
             Case{"width=5e2\nheight=700\n", std::nullopt},
             Case{"\x7f\x45\x4c\x46\x02\x01\x00\x00width", std::nullopt},
         }) {
        EXPECT_EQ(ParseWindowPlacement(c.text), c.read) << c.text;
    }
}

TEST(WindowMemory, TheFileSurvivesItsOwnWritesAndIgnoresWhatIsNotOne)
{
    TempDir dir;
    const auto file = dir.Path() / "config" / "zarnavo" / "window.ini";
    EXPECT_EQ(LoadWindowPlacement(file), std::nullopt);  // not written yet
    std::string error;
    // The two parent folders do not exist yet, so the first save has to create them; the second
    // must replace an existing file.
    ASSERT_TRUE(SaveWindowPlacement(file, {480, 852, true, false}, error)) << error;
    ASSERT_TRUE(SaveWindowPlacement(file, {500, 888, false, true}, error)) << error;
    EXPECT_EQ(LoadWindowPlacement(file), (WindowPlacement{500, 888, false, true}));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // Too large to be a placement: a runaway file is not read.
    {
        // The stream lives in its own block so that it is flushed and closed before the load. Its
        // first two lines are a valid placement and the rest is a comment, so only the length,
        // 10022 bytes, can cause the refusal.
        std::ofstream out(file, std::ios::trunc);
        out << "width=500\nheight=888\n" << std::string(10000, '#') << "\n";
    }
    EXPECT_EQ(LoadWindowPlacement(file), std::nullopt);
    // A directory where the file should be: nothing read, and it is set aside with what it holds.
    std::filesystem::remove_all(file.parent_path());
    // This makes window.ini itself a directory, and one that is not empty.
    std::filesystem::create_directories(file / "inside");
    EXPECT_EQ(LoadWindowPlacement(file), std::nullopt);
    ASSERT_TRUE(SaveWindowPlacement(file, {500, 888, false, false}, error)) << error;
    EXPECT_EQ(LoadWindowPlacement(file), (WindowPlacement{500, 888, false, false}));
    // A folder that cannot be made: writing says why.
    EXPECT_FALSE(SaveWindowPlacement(file / "below", {500, 888, false, false}, error));
    EXPECT_NE(error.find("below"), std::string::npos) << error;
}

TEST(WindowMemory, LivesInTheXdgConfigDirectory)
{
    // Copied into a string because the pointer from getenv may not outlive the setenv calls below.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
    EXPECT_EQ(WindowPlacementFile(), std::filesystem::path("/tmp/conf/zarnavo/window.ini"));
    // A relative XDG path is ignored and the path under HOME is used instead; with neither
    // variable set the result is an empty path.
    setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(WindowPlacementFile(), std::filesystem::path("/home/player/.config/zarnavo/window.ini"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(WindowPlacementFile(), std::filesystem::path());
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

// A window remembered on a larger display, or a rotated one, opens within the display it finds.
TEST(WindowMemory, ARememberedSizeFitsTheDisplay)
{
    struct Case {
        int width, height, usableWidth, usableHeight, fittedWidth, fittedHeight;
    };
    // Each side is limited on its own, without keeping the proportions: 1400x1300 on 1920x1040
    // becomes 1400x1040. A usable area of 0x0 leaves the size alone, and the maximised flag is
    // kept throughout.
    for (const Case c : {Case{550, 977, 1920, 1040, 550, 977}, Case{1400, 1300, 1920, 1040, 1400, 1040},
                         Case{1400, 1300, 1080, 1880, 1080, 1300}, Case{550, 977, 0, 0, 550, 977},
                         Case{550, 977, 150, 150, 150, 150}}) {
        const WindowPlacement fitted = FitPlacement({c.width, c.height, true, false}, c.usableWidth, c.usableHeight);
        EXPECT_EQ(fitted, (WindowPlacement{c.fittedWidth, c.fittedHeight, true, false}))
            << c.width << "x" << c.height << " on " << c.usableWidth << "x" << c.usableHeight;
    }
}

}  // namespace
