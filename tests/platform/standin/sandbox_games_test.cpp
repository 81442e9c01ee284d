#include "platform/standin/sandbox_games.h"
#include "support/headless_rig.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "platform/ui_parts.h"
#include "standin_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::platform;
using platform::standin::Layer;
using platform::standin::SandboxGames;
using platform::standin::SandboxGamesMode;

namespace {

constexpr std::int64_t START = 1740823200;  // 2025-03-01T10:00:00Z

// Reads in binary so that contents can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both runs of a restart test use one of these, declared outside their scopes, so the store
// outlives the first run and is removed after the last. Store only names the path; the file is not
// created here.
struct TempDir {
    TempDir()
    {
        char pattern[] = "/tmp/zarnavo-games-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
    std::filesystem::path Store() const { return dir / "sandbox-games.txt"; }
    std::filesystem::path dir;
};

// One run of the sandbox service on the headless runtime, with the stand-in layer and the shipped
// kind of deployment settings, asked as the game asks it.
struct Sandbox : zarnavo::testing::StandInRig {
    explicit Sandbox(const std::filesystem::path& store = {}, SandboxGamesMode mode = SandboxGamesMode::Normal)
        : StandInRig(UtcTime{std::chrono::seconds{START}}), games(headless.clock, headless.deployment, mode)
    {
        // games is constructed with deployment before this body fills it in, yet the tests expect
        // these names on its screens, so the settings must be read later than construction. Only
        // two of the eight achievements get a name; the screen shows the others by id.
        auto& d = headless.deployment;
        d.leaderboardTotalWins = "board";
        d.leaderboardTotalWinsName = "Total Wins";
        d.leaderboardTotalWinsDescription = "Every credit ever won.";
        d.achievementSuperTriple = "wilds";
        d.achievementTriple7 = "sevens";
        d.achievementTriple7Name = "Lucky Sevens";
        d.achievementTriple7Description = "Three sevens on one machine.";
        d.achievementTriple3Bar = "triple-bars";
        d.achievementTriple2Bar = "double-bars";
        d.achievementTriple1Bar = "single-bars";
        d.achievementTwins = "twins";
        d.achievementTwinsName = "Seeing Double";
        d.achievementTriplets = "triplets";
        d.achievementQuadruplets = "quadruplets";
        games.Attach(headless.runtime);
        if (!store.empty()) games.UseStateFile(store);
        headless.RunFrame();
    }

    // Asks for a sign-in; the answer, once the service has given it, lands in `answer`.
    std::optional<SignInStatus>& SignIn(SignInInteractivity interactivity)
    {
        answer.reset();
        games.SignIn(interactivity).Then(*owner, [this](const SignInStatus& status) { answer = status; });
        Wait(1);
        return answer;
    }
    bool Report(std::int64_t score, std::string_view board = "board")
    {
        std::optional<bool> taken;
        games.ReportScore(score, board).Then(*owner, [&taken](const bool& t) { taken = t; });
        Wait(0.1);
        // No answer within the wait counts as a refusal, so false covers both cases.
        return taken.value_or(false);
    }
    bool Unlock(std::string_view id, double progress = 100.0)
    {
        std::optional<bool> taken;
        games.ReportProgress(id, progress).Then(*owner, [&taken](const bool& t) { taken = t; });
        Wait(0.1);
        return taken.value_or(false);
    }
    // The texts of a stand-in screen's rows, from the top: title, text rows, button captions.
    std::vector<std::string> Rows(std::string_view screen) const
    {
        std::vector<std::string> rows;
        const Node* node = Find("StandIn/" + std::string(screen) + "/Panel");
        if (node == nullptr) return rows;
        for (std::size_t i = 0; i < node->ChildCount(); ++i) {
            const Label* label = node->ChildAt(i)->GetBehaviour<Label>();
            if (label != nullptr && label->text != "TEST MODE") rows.push_back(label->text);
        }
        return rows;
    }
    // Counts from START, not from the current time: SetTime(60) followed by SetTime(3600) gives
    // 11:00, not 11:01.
    void SetTime(std::int64_t secondsAfterStart)
    {
        headless.SetUtcNow(UtcTime{std::chrono::seconds{START + secondsAfterStart}});
    }

    SandboxGames games;
    std::optional<SignInStatus> answer;
};

}  // namespace

// As a real service: nobody is known until the player signs in with the prompt once; from then on
// a sign-in without prompt succeeds, in this run and in the next one.
TEST(SandboxGames, TheAccountIsRememberedAcrossARestartOnceSignedInWithThePrompt)
{
    TempDir dir;
    {
        Sandbox first(dir.Store());
        EXPECT_EQ(first.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Failed);
        EXPECT_EQ(first.Find("StandIn/Sign In"), nullptr) << "no prompt without leave";
        // Binds to the member, so the same variable is seen empty while the prompt is up and set
        // after the tap.
        auto& answer = first.SignIn(SignInInteractivity::CanPrompt);
        EXPECT_EQ(answer, std::nullopt) << "the prompt waits for the player";
        EXPECT_EQ(first.Rows("Sign In").front(), "Sign in to play with your games account?");
        first.Tap("StandIn/Sign In/Sign in");
        first.Wait(0.1);
        EXPECT_EQ(answer, SignInStatus::Success);
        EXPECT_TRUE(first.games.IsSignedIn());
    }
    Sandbox next(dir.Store());
    // Being signed in belongs to a run, while the account is kept in the store; that is why the
    // sign-in without prompt then succeeds.
    EXPECT_FALSE(next.games.IsSignedIn()) << "a new run starts signed out";
    EXPECT_EQ(next.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Success);
    EXPECT_TRUE(next.games.IsSignedIn());
    EXPECT_EQ(next.games.Account(), SandboxGames::PLAYER_NAME);
    EXPECT_EQ(next.SignIn(SignInInteractivity::CanPrompt), SignInStatus::Success);
    EXPECT_EQ(next.Find("StandIn/Sign In"), nullptr) << "a known account is not asked again";
}

TEST(SandboxGames, CancellingThePromptSignsNobodyInAndRemembersNothing)
{
    TempDir dir;
    {
        Sandbox sandbox(dir.Store());
        auto& answer = sandbox.SignIn(SignInInteractivity::CanPrompt);
        sandbox.Tap("StandIn/Sign In/Cancel");
        sandbox.Wait(0.1);
        EXPECT_EQ(answer, SignInStatus::Cancelled);
        EXPECT_FALSE(sandbox.games.IsSignedIn());
        EXPECT_FALSE(sandbox.Report(10));
        // This resets the optional that answer refers to, so the Cancelled check has to come
        // before it.
        EXPECT_EQ(sandbox.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Failed);
    }
    Sandbox next(dir.Store());
    EXPECT_EQ(next.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Failed);
    EXPECT_EQ(next.games.Account(), "");
}

// The leaderboard keeps the best score and when it came; achievements unlock at 100 and keep the
// date of the first unlock; ids the deployment does not know are refused. The screens show it, and
// the next run has it all.
TEST(SandboxGames, TheScreensShowWhatWasReportedAndTheNextRunKeepsIt)
{
    TempDir dir;
    {
        Sandbox sandbox(dir.Store());
        sandbox.games.ShowLeaderboard("board");
        EXPECT_EQ(sandbox.Find("StandIn/Leaderboard"), nullptr) << "signed out: no screen";
        EXPECT_FALSE(sandbox.Report(50)) << "signed out: refused";
        sandbox.SignIn(SignInInteractivity::CanPrompt);
        sandbox.Tap("StandIn/Sign In/Sign in");
        sandbox.Wait(0.1);

        sandbox.games.ShowLeaderboard("board");
        // Five rows: title, description, player, note and Close. A reported score later changes
        // the text of the player's row and not the number of rows.
        EXPECT_EQ(sandbox.Rows("Leaderboard"),
                  (std::vector<std::string>{"Total Wins", "Every credit ever won.", "Test Player\nNo score yet.",
                                            "Test mode: only test accounts are ranked.", "Close"}));
        sandbox.Tap("StandIn/Leaderboard/Close");

        sandbox.SetTime(60);
        EXPECT_TRUE(sandbox.Report(1234567));
        sandbox.SetTime(3600);
        // The leaderboard read by the next run must still show 1,234,567 with its time of 10:01,
        // so a lower score may replace neither the value nor the date.
        EXPECT_TRUE(sandbox.Report(900)) << "taken, but not a best";
        EXPECT_FALSE(sandbox.Report(5000000, "another-board"));
        sandbox.SetTime(7200);
        EXPECT_TRUE(sandbox.Unlock("twins"));
        sandbox.SetTime(86400);
        // Now 2 March on the service's clock, but the list below must still say 1 March, the day
        // of the first unlock two hours after START.
        EXPECT_TRUE(sandbox.Unlock("twins")) << "unlocked once, it keeps its first date";
        EXPECT_TRUE(sandbox.Unlock("sevens", 50.0)) << "taken, but short of an unlock";
        EXPECT_FALSE(sandbox.Unlock("not-ours"));
        // NaN compares false with every bound, so a test for values below 0 or above 100 would not
        // catch it; it has to be refused in its own right.
        EXPECT_FALSE(sandbox.Unlock("sevens", std::nan("")));
    }
    Sandbox next(dir.Store());
    next.SignIn(SignInInteractivity::NoPrompt);
    next.games.ShowLeaderboard("board");
    const auto board = next.Rows("Leaderboard");
    ASSERT_EQ(board.size(), 5u);
    EXPECT_EQ(board[2], "Test Player\nBest score: 1,234,567\nRank: 1 of 1\nReported: 1 Mar 2025, 10:01 UTC");
    next.Tap("StandIn/Leaderboard/Close");

    next.games.ShowAchievements();
    const auto list = next.Rows("Achievements");
    // The achievements come in the order the fixture sets them, from row 2 on: wilds 2, sevens 3,
    // the three bars 4 to 6, twins 7, triplets 8, quadruplets 9.
    ASSERT_EQ(list.size(), 11u);  // title, summary, eight achievements, Close
    EXPECT_EQ(list[0], "Achievements");
    EXPECT_EQ(list[1], "Test Player: 1 of 8 unlocked");
    EXPECT_EQ(list[2], "wilds \u2014 locked") << "without a name in the settings, the id";
    EXPECT_EQ(list[3], "Lucky Sevens \u2014 locked\nThree sevens on one machine.");
    EXPECT_EQ(list[7], "Seeing Double \u2014 unlocked 1 Mar 2025");
    EXPECT_EQ(list[10], "Close");
}

TEST(SandboxGames, OfflineEverySignInFailsAndNothingIsTaken)
{
    TempDir dir;
    {
        // Leaves a known account in the store. The failed sign-in without prompt below therefore
        // comes from the Offline mode and not from a missing account.
        Sandbox online(dir.Store());
        online.SignIn(SignInInteractivity::CanPrompt);
        online.Tap("StandIn/Sign In/Sign in");
    }
    Sandbox offline(dir.Store(), SandboxGamesMode::Offline);
    EXPECT_EQ(offline.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Failed);
    EXPECT_EQ(offline.SignIn(SignInInteractivity::CanPrompt), SignInStatus::Failed);
    EXPECT_EQ(offline.Find("StandIn/Sign In"), nullptr);
    EXPECT_FALSE(offline.Report(10));
}

// A store that cannot be read as one is set aside whole, so nothing in it is lost, and the service
// starts with nobody known; the next write makes a good store beside it.
TEST(SandboxGames, ADamagedStoreIsSetAsideAndTheServiceStartsEmpty)
{
    const std::string header = "sandbox-games 1\n";
    const std::string account = "account Test Player\n";
    // Most cases begin with a valid header and account before the bad part, so a reader that kept
    // the good lines would still know Test Player and fail the check. The score past 64 bits is
    // 2^63, one above the largest signed value. The too large case adds 70 * 1024 = 71680 #
    // characters, which would otherwise pass as a comment. The binary case passes its length
    // because a zero byte would end a plain C string.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"no header", account},
        {"another form", "sandbox-games 2\n" + account},
        {"unknown line", header + account + "level 3\n"},
        {"score not a number", header + account + "score board lots 2025-03-01T10:00:00Z\n"},
        {"score past 64 bits", header + account + "score board 9223372036854775808 2025-03-01T10:00:00Z\n"},
        {"bad date", header + account + "unlocked twins yesterday\n"},
        {"two accounts", header + account + "account Someone Else\n"},
        {"a control character", header + "account Test\x01Player\n"},
        {"too large", header + account + std::string(70 * 1024, '#')},
        {"binary", std::string("\x00\xff\x13\x37", 4)},
    };
    for (const auto& [what, contents] : damaged) {
        SCOPED_TRACE(what);
        TempDir dir;
        // The temporary stream is closed at the end of this statement, so the contents are on disk
        // before the Sandbox opens the store.
        std::ofstream(dir.Store(), std::ios::binary) << contents;
        Sandbox sandbox(dir.Store());
        EXPECT_EQ(sandbox.games.Account(), "");
        EXPECT_EQ(sandbox.SignIn(SignInInteractivity::NoPrompt), SignInStatus::Failed);
        const auto aside = sandbox.games.SetAsideFile();
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.parent_path(), dir.dir);
        // Named by the service's clock, not the system's.
        EXPECT_EQ(aside.filename(), "sandbox-games.txt.damaged-20250301T100000Z");
        EXPECT_EQ(ReadFile(aside), contents);

        sandbox.SignIn(SignInInteractivity::CanPrompt);
        sandbox.Tap("StandIn/Sign In/Sign in");
        // The new store is written by the time the tap is done, with no further wait, and it must
        // leave the file set aside untouched.
        EXPECT_NE(ReadFile(dir.Store()).find(header + account), std::string::npos);
        EXPECT_EQ(ReadFile(aside), contents);
    }

    // A good store with comments and blank lines reads whole.
    TempDir dir;
    // The header need not be the first line: a comment and a blank line may come before it.
    // Nothing is set aside, and account, score and unlock are all known without a sign-in.
    std::ofstream(dir.Store()) << "# kept by hand\n\n"
                               << header << account
                               << "score board 42 2025-03-01T10:00:00Z\nunlocked twins 2025-03-01T10:00:00Z\n";
    Sandbox sandbox(dir.Store());
    EXPECT_TRUE(sandbox.games.SetAsideFile().empty());
    EXPECT_EQ(sandbox.games.Account(), "Test Player");
    ASSERT_TRUE(sandbox.games.BestScore("board").has_value());
    EXPECT_EQ(sandbox.games.BestScore("board")->value, 42);
    EXPECT_TRUE(sandbox.games.UnlockedAt("twins").has_value());
}
