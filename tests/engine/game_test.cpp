#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"
#include "scripted_random.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarnavo;
using namespace zarnavo::engine;
using namespace std::chrono;
using zarnavo::testing::ScriptedRandom;

namespace {

// Remembers which keys were written, on top of the in-memory store.
class RecordingPrefs final : public platform::SecurePrefs {
public:
    std::optional<std::string> Find(std::string_view key) const override { return _store.Find(key); }
    std::vector<std::pair<std::string, std::string>> Entries() const override { return _store.Entries(); }
    void Store(std::string_view key, std::string_view value) override
    {
        written.emplace_back(key);
        _store.Store(key, value);
    }

    std::vector<std::string> written;

private:
    platform::MemoryPrefs _store;
};

const platform::UtcTime NOW = sys_days{year{2025} / 3 / 1} + 10h;

// A game on a node of its own, outside any runtime: tests call its start-up directly. The start-up's
// notification schedule draws its hours and minutes outside the script.
class GameTest : public ::testing::Test {
protected:
    GameTest()
    {
        random.Always(12, 21, 12);
        random.Always(0, 60, 0);
    }

    RecordingPrefs prefs;
    // The stored dates read the same on every machine in the "C" locale; the draws are the test's.
    platform::headless::HeadlessClock clock{NOW, "C"};
    ScriptedRandom random;
    platform::headless::HeadlessPlatform headless{NOW, prefs, 1, {.clock = &clock, .random = &random}};
    platform::Node node{"Game"};
    Game& game = node.AddBehaviour<Game>(headless.services);

    std::string Stored(std::string_view key) const { return prefs.Find(key).value_or("<absent>"); }
};

}  // namespace

TEST_F(GameTest, FirstStartBeginsWithTheDefaultsAndWritesTheStartUpKeys)
{
    game.Start();
    EXPECT_EQ(game._credit, 1000);
    EXPECT_EQ(game._bet, 3);
    EXPECT_EQ(game._spinCount, 0);
    EXPECT_TRUE(game.isSound);
    EXPECT_FALSE(game.isReview);
    EXPECT_FALSE(game.isSpinning);
    for (int m = 0; m < MACHINE; ++m) {
        EXPECT_EQ(game._reelIndex[m], (std::array<int, 3>{10, 0, 6}));
        EXPECT_EQ(game._reelItem[m][0][1], SEVEN);
        EXPECT_EQ(game._reelItem[m][1][1], WILD);
        EXPECT_EQ(game._reelItem[m][2][1], SYMBOL_6);
    }
    EXPECT_EQ(game.hourlyDateTime, NOW + 10min);
    EXPECT_EQ(game.dailyDateTime, NOW + 1h);
    EXPECT_EQ(game.videoAdDateTime, NOW);
    EXPECT_EQ(Stored("hourly"), "2025-03-01T10:10:00Z");
    EXPECT_EQ(Stored("daily"), "2025-03-01T11:00:00Z");
    EXPECT_EQ(Stored("video"), "2025-03-01T10:00:00Z");
    EXPECT_EQ(Stored("OpenCount"), "1");
    // Nothing else is stored at start-up: a changed bet waits for the next finished spin.
    EXPECT_EQ(prefs.written, (std::vector<std::string>{"hourly", "daily", "video", "OpenCount"}));
}

// Dates written by earlier versions in the regional form still read, and are written back in ISO
// 8601, which reads the same after a change of region.
TEST_F(GameTest, LaterStartsReadTheStoredStateAndRewriteTheDates)
{
    prefs.SetString("hourly", "03/01/25 09:00:00");
    prefs.SetString("daily", "2025-02-28T23:59:59Z");
    prefs.SetString("video", "03/02/25 00:00:01");
    prefs.SetString("Credit", "5000000000");
    prefs.SetInt("Bet", 2);
    prefs.SetInt("SpinCount", 41);
    prefs.SetInt("OpenCount", 4);
    prefs.SetString("Reel2", "3|17|29");
    prefs.SetString("isSound", "FALSE");
    prefs.SetString("isReview1.1.1", "true");
    prefs.written.clear();

    game.Start();
    EXPECT_EQ(game._credit, 5'000'000'000);
    EXPECT_EQ(game._bet, 2);
    EXPECT_EQ(game._spinCount, 41);
    EXPECT_FALSE(game.isSound);
    EXPECT_TRUE(game.isReview);
    EXPECT_EQ(game._reelIndex[1], (std::array<int, 3>{3, 17, 29}));
    EXPECT_EQ(game._reelItem[1][0], (ReelWindow(0, 3)));
    EXPECT_EQ(game._reelIndex[0], (std::array<int, 3>{10, 0, 6}));
    EXPECT_EQ(game.hourlyDateTime, NOW - 1h);
    EXPECT_EQ(game.dailyDateTime, NOW - 10h - 1s);
    EXPECT_EQ(Stored("hourly"), "2025-03-01T09:00:00Z");
    EXPECT_EQ(Stored("daily"), "2025-02-28T23:59:59Z");
    EXPECT_EQ(Stored("OpenCount"), "5");
    EXPECT_EQ(prefs.written, (std::vector<std::string>{"hourly", "daily", "video", "OpenCount"}));
}

// The schedule issued last in the start-up announces each bonus at the stored moment it is back.
TEST_F(GameTest, TheStartUpAnnouncesTheStoredBonusesWhenTheyAreBack)
{
    prefs.SetString("hourly", "2025-03-01T10:25:00Z");
    prefs.SetString("daily", "2025-03-01T12:00:00Z");
    game.Start();
    const auto& notifications = headless.notifications;
    ASSERT_EQ(notifications.Channels().size(), 1u);
    const auto* hourly = notifications.Find(101);
    const auto* daily = notifications.Find(102);
    ASSERT_NE(hourly, nullptr);
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(hourly->record.fireInstant, NOW + 25min);
    EXPECT_EQ(hourly->record.text, "💎100 Free Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
    EXPECT_EQ(daily->record.fireInstant, NOW + 2h);
    EXPECT_EQ(daily->record.text, "💎1000 Bonus Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
}

TEST_F(GameTest, StoredTextsThatDoNotParseFallBackToTheirDefaults)
{
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case c : {Case{"Bet", "0"}, Case{"Bet", "4"}, Case{"Bet", "-1"}, Case{"Bet", "two"}}) {
        prefs.SetString(c.key, c.text);
        game.Start();
        EXPECT_EQ(game._bet, 3) << c.text;
    }
    for (const char* text : {"abc", "1|2", "1|2|30", "-1|2|3", "1||3", "|||", "1|2|3x"}) {
        prefs.SetString("Reel3", text);
        game.Start();
        EXPECT_EQ(game._reelIndex[2], (std::array<int, 3>{10, 0, 6})) << text;
    }
    prefs.SetString("Reel3", "1|2|3|4");
    game.Start();
    EXPECT_EQ(game._reelIndex[2], (std::array<int, 3>{1, 2, 3}));

    prefs.SetString("Credit", "lots");
    prefs.SetString("isSound", "yes");
    prefs.SetString("hourly", "2025-03-01 09:00");
    prefs.SetString("SpinCount", "99999999999");
    game.Start();
    EXPECT_EQ(game._credit, 1000);
    EXPECT_TRUE(game.isSound);
    EXPECT_EQ(game.hourlyDateTime, NOW + 10min);
    EXPECT_EQ(Stored("hourly"), "2025-03-01T10:10:00Z");
    EXPECT_EQ(game._spinCount, 0);
}

namespace {

// Scripts the draws of the reels' start: the reel sound, then each machine's first stop delay.
void ScriptReelStart(ScriptedRandom& random)
{
    random.Expect(0, 2, 1);
    for (int m = 0; m < MACHINE; ++m) random.Expect(20, 30, 25);
}

// Scripts a spin at chance 30 (a rich player outside any streak) whose stops are all blank lines.
void ScriptLosingSpin(ScriptedRandom& random)
{
    random.Expect(0, 1000, 999);
    for (int reel = 0; reel < MACHINE * REEL_COUNT; ++reel) {
        random.Expect(0, 100, 99);
        random.Expect(2, 29, 3);
    }
    ScriptReelStart(random);
}

}  // namespace

TEST_F(GameTest, SpinChargesFourBetsAndDecidesTheOutcome)
{
    prefs.SetInt("SpinCount", 7);
    prefs.SetInt("Credit", 12);
    prefs.SetInt("Bet", 3);
    game.Start();

    // Twelve credits are exactly four bets of 3: the spin runs and leaves 0 before any win.
    random.Expect(7, 12, 8);  // 0 credits after the charge are below ten bets: a streak starts
    for (int reel = 0; reel < MACHINE * REEL_COUNT; ++reel) {
        random.Expect(0, 100, 0);
        random.Expect(0, 30, 0);
    }
    ScriptReelStart(random);
    game.StartSpin();
    EXPECT_TRUE(random.Done());
    EXPECT_TRUE(game.isSpinning);
    EXPECT_EQ(game._credit, 0);
    EXPECT_EQ(game._spinCount, 7);
    EXPECT_EQ(game._chance, 60);
    EXPECT_EQ(game._luckyTimer, 7);
    // Four machines of three wilds at bet 3, each quadrupled as one group.
    EXPECT_EQ(game._machineWin, (std::array<int, MACHINE>{20000, 20000, 20000, 20000}));
    EXPECT_EQ(game._win, 80000);

    // A second press while the spin runs changes nothing and draws nothing.
    game.StartSpin();
    EXPECT_EQ(game._credit, 0);
}

TEST_F(GameTest, TooFewCreditsDoNotSpin)
{
    prefs.SetInt("Credit", 11);
    game.Start();
    game.StartSpin();
    EXPECT_FALSE(game.isSpinning);
    EXPECT_EQ(game._credit, 11);
    EXPECT_TRUE(random.Done());
}

TEST_F(GameTest, SpinReadsTheSpinCountAnewAndResetsTheLastOutcome)
{
    prefs.SetInt("SpinCount", 3);
    prefs.SetLong("Credit", 100000);
    game.Start();
    game._win = 77;
    game._identicals.AppendSingle(2);
    prefs.SetInt("SpinCount", 9);
    ScriptLosingSpin(random);
    game.StartSpin();
    EXPECT_EQ(game._spinCount, 9);
    EXPECT_EQ(game._win, 0);
    EXPECT_EQ(game._identicals.count, 0);
    EXPECT_EQ(game._credit, 100000 - 12);
    EXPECT_EQ(game._chance, 30);
}

TEST_F(GameTest, AchievementIdsComeFromTheDeploymentSettingsInWinTypeOrder)
{
    platform::DeploymentSettings& deployment = headless.deployment;
    deployment.achievementSuperTriple = "wilds";
    deployment.achievementTriple7 = "sevens";
    deployment.achievementTriple3Bar = "triple bars";
    deployment.achievementTriple2Bar = "double bars";
    deployment.achievementTriple1Bar = "single bars";
    deployment.achievementTwins = "two machines";
    deployment.achievementTriplets = "three machines";
    deployment.achievementQuadruplets = "four machines";
    platform::Node other{"Game"};
    const Game& made = other.AddBehaviour<Game>(headless.services);

    // Entry t - 1 belongs to win type t.
    EXPECT_EQ(made.achievementID[WIN_THREE_WILDS - 1], "wilds");
    EXPECT_EQ(made.achievementID[WIN_SEVENS - 1], "sevens");
    EXPECT_EQ(made.achievementID[WIN_TRIPLE_BARS - 1], "triple bars");
    EXPECT_EQ(made.achievementID[WIN_DOUBLE_BARS - 1], "double bars");
    EXPECT_EQ(made.achievementID[WIN_SINGLE_BARS - 1], "single bars");
    EXPECT_EQ(made.achievementXID, (std::array<std::string, 3>{"two machines", "three machines", "four machines"}));
    // Settings without ids leave them empty.
    for (const std::string& id : game.achievementID) EXPECT_EQ(id, "");
}
