/*
 * Runs small play scripts through RunScript and judges them by the exit code and the text on the
 * error stream. The fixture gives each test a temporary folder and each run a new profile inside
 * it, so nothing one run saves can reach the next. Most scripts begin with the five lines of PLAY,
 * which fix the clock, the seed and the hourly pref, and a test appends the lines it wants to try.
 * A script whose checks hold must exit with 0, and one with a failed check with 1 and a message
 * that starts at the file name and line number.
 */
#include "app/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The checks of a play script, run against the real game on the headless backend: each holds when
// the game did what it says, and a failed one names the line and what was there instead.
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X in place, so it needs a writable
        // buffer that ends with them.
        std::string pattern = (fs::temp_directory_path() / "zarnavo-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override { fs::remove_all(_dir); }

    // Runs `text` as a script on a fresh profile; the exit code, with what went to the error stream.
    int Run(const std::string& text, std::string& err)
    {
        // The counter goes up before it is used, so the first run gets profile1 and no two runs of
        // a test share one. The script file is overwritten instead, which keeps its name in the
        // messages the same.
        const fs::path profile = _dir / ("profile" + std::to_string(++_runs));
        const fs::path script = _dir / "play.txt";
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before RunScript reads it.
        std::ofstream(script) << text;
        std::ostringstream out;
        std::ostringstream errors;
        const int code = zarnavo::app::RunScript(profile, profile / "cache", script, ZARNAVO_ASSETS, out, errors,
                                                 zarnavo::platform::Durability::Scratch);
        err = errors.str();
        return code;
    }

    fs::path _dir;
    int _runs = 0;
};

// Taps the free credits open with the hourly bonus ready, spins and opens the store page.
constexpr const char* PLAY =
    "clock 2025-03-01T10:00:00Z\n"
    "seed 11\n"
    "set-pref hourly 2025-03-01T09:00:00Z\n"
    "start\n"
    "tap Spin Button\n";

TEST_F(ScriptRun, ChecksHoldWhenTheGameDidWhatTheySay)
{
    std::string err;
    // The order of these lines matters. The reel is heard before the ten seconds pass and has
    // stopped after them, and the button sound is counted while SPIN is the only tap. The bonus
    // counts as ready because hourly lies one hour before the clock.
    EXPECT_EQ(Run(std::string(PLAY) +
                      "expect-at Spin Button = 220,-409.5\n"
                      "expect-sound Sounds/reel_2 playing\n"
                      "expect-sound Sounds/button played 1\n"
                      "expect-sound Sounds/win silent\n"
                      "advance 10\n"
                      "expect-sound Sounds/reel_2 stopped\n"
                      "expect-sound Sounds/win played\n"
                      "expect-no-pref banner\n"
                      "expect-links none\n"
                      "http expect-requests http://127.0.0.1:8765/cross/?title=zarnavo&platform=android&lang=en 0\n"
                      "tap Free Credits  Button\n"
                      "expect-shown HourlyLabel\n"
                      "expect-hidden HourlyTimer\n"
                      "expect-text HourlyLabel = Get 100 Credits\n"
                      "expect-enabled HourlyButton\n"
                      "expect-disabled DailyButton\n"
                      "tap Close\n"
                      "advance 1\n"
                      "expect-no-node HourlyLabel\n"
                      "ads close\n"
                      "advance 1\n"
                      "tap Setting\n"
                      "tap ReviewButton\n"
                      "expect-links market://details?id=com.zarnavo.slots\n"
                      "expect-dump prefs 1 {\"key\":\"hourly\",\"value\":\"2025-03-01T09:00:00Z\"}\n"
                      "expect-dump ads 1 interstitial-destroy\n"
                      "ads banner 0\n",
                  err),
              0)
        << err;
}

TEST_F(ScriptRun, AFailedCheckNamesItsLineAndWhatWasFound)
{
    struct Case {
        // The line put into the script, repeated word for word in the message.
        const char* line;
        // What the message must say right after that line and a colon.
        const char* found;
    };
    // All cases see the same state: one spin, then the free credits popup open. The hidden timer
    // reads -1:00:00 there, as 09:00 in the pref less 10:00 on the clock is minus one hour.
    const Case cases[] = {
        {"expect-text HourlyTimer = 00:00:00", "the text of \"HourlyTimer\" is \"-1:00:00\", and the label is hidden"},
        {"expect-text Nowhere = 1", "there is no node \"Nowhere\""},
        {"expect-text Popup = 1", "\"Popup\" is no label"},
        {"expect-shown HourlyTimer", "\"HourlyTimer\" is hidden"},
        {"expect-hidden HourlyLabel", "\"HourlyLabel\" is shown"},
        {"expect-no-node HourlyLabel", "\"HourlyLabel\" is shown"},
        {"expect-shown Nowhere", "there is no node \"Nowhere\""},
        {"expect-enabled DailyButton", "\"DailyButton\" takes no taps"},
        {"expect-disabled HourlyButton", "\"HourlyButton\" takes taps"},
        {"expect-enabled Credits Label", "\"Credits Label\" is no button"},
        {"expect-at Spin Button = 220,-409", "\"Spin Button\" is at 220,-409.5"},
        {"expect-no-pref hourly", "pref hourly is \"2025-03-01T09:00:00Z\""},
        {"expect-pref banner 1", "pref banner is absent"},
        {"expect-links market://x", "no link was opened"},
        // SPIN and the free-credits button clicked.
        {"expect-sound Sounds/button played 1", "Sounds/button was played 2 times and stopped 0 times"},
        {"expect-sound Sounds/button silent", "Sounds/button was played 2 times"},
        {"expect-sound Sounds/reel_2 stopped", "Sounds/reel_2 was played 1 times and stopped 0 times, and plays now"},
        {"expect-sound Sounds/win playing", "Sounds/win was played 0 times"},
        {"expect-dump prefs 1 \"value\":\"2025-03-01T08:00:00Z\"",
         "0 lines of dump prefs hold it; the nearest is {\"key\":\"hourly\",\"value\":\"2025-03-01T09:00:00Z\"}"},
        {"expect-dump prefs 0 \"key\"", "5 lines of dump prefs hold it"},
        {"http expect-requests http://x.test/ 1", "0 requests went to http://x.test/; none went anywhere"},
        {"tap HourlyTimer", "\"HourlyTimer\" is hidden"},
    };
    for (const Case& c : cases) {
        std::string err;
        // Another command follows the check, so the failing line is not the last one of the
        // script.
        EXPECT_EQ(Run(std::string(PLAY) + "tap Free Credits  Button\n" + c.line + "\nstart\n", err), 1) << c.line;
        EXPECT_THAT(err, HasSubstr(std::string("play.txt:7: ") + c.line + ": " + c.found)) << c.line;
    }
}

TEST_F(ScriptRun, LinksAreCheckedWholeAndInOrder)
{
    const std::string store = "market://details?id=com.zarnavo.slots";
    const std::string more = "market://search?q=pub:Orvessa";
    std::string err;
    // The settings popup's review button opens the store page.
    const std::string opened = "start\ntap Setting\ntap ReviewButton\n";
    EXPECT_EQ(Run(opened + "expect-links " + store + "\n", err), 0) << err;
    for (const std::string& wrong : {std::string("none"), store + " " + store, more, store.substr(0, 20)}) {
        EXPECT_EQ(Run(opened + "expect-links " + wrong + "\n", err), 1) << wrong;
        EXPECT_THAT(err, HasSubstr("the links opened are \"" + store + "\"")) << wrong;
    }
}

}  // namespace
