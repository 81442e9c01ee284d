#include "engine/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::engine;
using platform::SignInStatus;
using platform::headless::HeadlessGames;
using Call = HeadlessGames::Call;

namespace {

// One call of the games fake in a form that compares and prints well: "sign-in prompt cancelled",
// "score board 42", "progress a2 100", "leaderboard board", "achievements".
std::string Describe(const Call& call)
{
    switch (call.kind) {
    case Call::Kind::SignIn: {
        const char* answer = call.answer == SignInStatus::Success     ? "success"
                             : call.answer == SignInStatus::Cancelled ? "cancelled"
                                                                      : "failed";
        return std::string("sign-in ") + (call.mayPrompt ? "prompt " : "silent ") + answer;
    }
    case Call::Kind::Score: return "score " + call.id + " " + std::to_string(call.score);
    case Call::Kind::Progress: return "progress " + call.id + " " + std::to_string(static_cast<int>(call.progress));
    case Call::Kind::Leaderboard: return "leaderboard " + call.id;
    case Call::Kind::Achievements: return "achievements";
    }
    return "?";
}

using Calls = std::vector<std::string>;

// The game on the headless backend with the games fake, started with the fake answering the silent
// sign-in as the test says, and with "WinAll" stored as given. The ids are short names: "board" for
// the leaderboard, "a1" to "a5" for win types 1 to 5, "x2" to "x4" for groups of two to four
// machines.
class GamesWorld {
public:
    explicit GamesWorld(SignInStatus silent, std::optional<std::string> winAll = std::nullopt, bool holdAnswers = false)
    {
        auto& d = headless.deployment;
        d.leaderboardTotalWins = "board";
        d.achievementSuperTriple = "a1";
        d.achievementTriple7 = "a2";
        d.achievementTriple3Bar = "a3";
        d.achievementTriple2Bar = "a4";
        d.achievementTriple1Bar = "a5";
        d.achievementTwins = "x2";
        d.achievementTriplets = "x3";
        d.achievementQuadruplets = "x4";
        if (winAll) prefs.SetString(KEY_WIN_ALL, *winAll);
        games().SetSignInAnswer(silent);
        if (holdAnswers) Verb("hold");
        game = &headless.runtime.Root().CreateChild("Game").AddBehaviour<Game>(headless.services);
        headless.RunFrame();    // the start-up
        headless.Advance(0.1);  // the answers
    }

    // Calls a button handler with the fake answering its sign-in as given; lets the answers arrive.
    void Press(void (Game::*handler)(), SignInStatus answer = SignInStatus::Success)
    {
        games().SetSignInAnswer(answer);
        (game->*handler)();
        headless.Advance(0.1);
    }

    // Settles a spin as if the reels had landed on it: machine m's win type types[m] (0 for none)
    // and the groups of identical machines.
    void Settle(int win, const std::array<int, MACHINE>& types, const std::vector<std::vector<int>>& groups = {})
    {
        game->_win = win;
        for (int m = 0; m < MACHINE; ++m) game->_winType[m][0] = types[m];
        game->_identicals.Clear();
        for (const auto& machines : groups) {
            auto& group = game->_identicals.groups[static_cast<std::size_t>(game->_identicals.count++)];
            group.size = static_cast<int>(machines.size());
            for (std::size_t i = 0; i < machines.size(); ++i) group.machines[i] = machines[i];
        }
        game->UpdateResult();
    }

    void Verb(std::string_view verb)
    {
        std::string failure;
        ASSERT_TRUE(games().RunVerb(verb, {}, failure)) << failure;
    }

    HeadlessGames& games() { return headless.games; }
    // What the game asked of the service since the last look.
    Calls NewCalls()
    {
        Calls calls;
        const auto& all = games().Calls();
        for (std::size_t i = _seen; i < all.size(); ++i) calls.push_back(Describe(all[i]));
        _seen = all.size();
        return calls;
    }
    std::optional<std::string> Authenticated() const { return prefs.Find(KEY_AUTHENTICATED); }

    platform::MemoryPrefs prefs;
    platform::headless::HeadlessPlatform headless{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs};
    Game* game = nullptr;

private:
    std::size_t _seen = 0;
};

}  // namespace

TEST(GamesService, APlayerWhoNeverSignsInSendsNoReportAndIsNeverAuthenticated)
{
    for (const auto& [refusal, name] : {std::pair{SignInStatus::Failed, std::string("failed")},
                                        std::pair{SignInStatus::Cancelled, std::string("cancelled")}}) {
        SCOPED_TRACE(name);
        GamesWorld world(refusal);
        world.Settle(240, {WIN_SEVENS, WIN_SEVENS, WIN_THREE_WILDS, 0}, {{0, 1}});
        world.Press(&Game::OnLeaderBoard, refusal);
        world.Press(&Game::OnAchievement, refusal);
        EXPECT_EQ(world.NewCalls(),
                  (Calls{"sign-in silent " + name, "sign-in prompt " + name, "sign-in prompt " + name}));
        EXPECT_FALSE(world.games().IsSignedIn());
        EXPECT_EQ(world.Authenticated(), std::nullopt);
        EXPECT_EQ(world.prefs.GetLong(KEY_WIN_ALL, -1), 240) << "the game plays the same";
    }
}

// The best total is the larger of the long and the int reading of "WinAll": a total past the int
// range reads only as a long; a text that is neither counts as 0.
TEST(GamesService, TheSilentSignInSendsTheBestTotalAndThenStoresAuthenticated)
{
    struct Case {
        std::optional<std::string> winAll;
        std::int64_t score;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{"4200", 4200}, Case{"5000000000", 5000000000}, Case{"12x", 0}}) {
        SCOPED_TRACE(c.winAll.value_or("absent"));
        GamesWorld world(SignInStatus::Success, c.winAll);
        EXPECT_EQ(world.NewCalls(), (Calls{"sign-in silent success", "score board " + std::to_string(c.score)}));
        EXPECT_EQ(world.Authenticated(), "True");
    }
}

TEST(GamesService, TheGamePlaysOnWhileTheSilentSignInIsHeld)
{
    GamesWorld world(SignInStatus::Success, std::nullopt, true);
    world.Settle(30, {WIN_SEVENS, 0, 0, 0});
    world.headless.Advance(1);
    EXPECT_EQ(world.NewCalls(), (Calls{"sign-in silent success"})) << "signed out until the answer: no report";
    EXPECT_EQ(world.Authenticated(), std::nullopt);

    world.Verb("release");
    world.headless.Advance(0.1);
    EXPECT_EQ(world.NewCalls(), (Calls{"score board 30"}));
    EXPECT_EQ(world.Authenticated(), "True");
}

// From the leaderboard button or the settings popup while signed out: the sign-in may prompt; a
// refusal opens nothing and sends nothing, a success sends the stored total and then opens the
// screen. Signed in, the screen opens at once with nothing reported. Only the silent sign-in
// stores "Authenticated".
TEST(GamesService, TheScreensSignInFirstWhenSignedOut)
{
    struct Case {
        const char* what;
        void (Game::*handler)();
        std::string screen;
    };
    for (const Case& c : {Case{"leaderboard", &Game::OnLeaderBoard, "leaderboard board"},
                          Case{"achievements", &Game::OnAchievement, "achievements"}}) {
        SCOPED_TRACE(c.what);
        GamesWorld world(SignInStatus::Failed, "777");
        world.NewCalls();

        world.Press(c.handler, SignInStatus::Cancelled);
        EXPECT_EQ(world.NewCalls(), (Calls{"sign-in prompt cancelled"}));
        world.Press(c.handler, SignInStatus::Failed);
        EXPECT_EQ(world.NewCalls(), (Calls{"sign-in prompt failed"}));
        world.Press(c.handler, SignInStatus::Success);
        EXPECT_EQ(world.NewCalls(), (Calls{"sign-in prompt success", "score board 777", c.screen}));
        world.Press(c.handler);
        EXPECT_EQ(world.NewCalls(), (Calls{c.screen}));
        EXPECT_EQ(world.Authenticated(), std::nullopt);
    }
}

// While signed in, a spin that won sends the new stored total, then one unlock per machine whose
// win type is 1 to 5, then one per group of identical machines by its size; the same achievement
// may go several times. A spin without win sends nothing.
TEST(GamesService, ASignedInSpinReportsTheNewTotalAndItsAchievements)
{
    struct Case {
        const char* what;
        int win;
        std::array<int, MACHINE> types;
        std::vector<std::vector<int>> groups;
        Calls unlocks;
    };
    const Case cases[] = {
        {"every type from 1 to 4",
         5145,
         {WIN_THREE_WILDS, WIN_SEVENS, WIN_TRIPLE_BARS, WIN_DOUBLE_BARS},
         {},
         {"progress a1 100", "progress a2 100", "progress a3 100", "progress a4 100"}},
        {"single bars and two groups of twins",
         160,
         {WIN_SINGLE_BARS, WIN_SINGLE_BARS, WIN_SINGLE_BARS, WIN_SINGLE_BARS},
         {{0, 1}, {2, 3}},
         {"progress a5 100", "progress a5 100", "progress a5 100", "progress a5 100", "progress x2 100",
          "progress x2 100"}},
        {"triplets of sevens",
         270,
         {WIN_SEVENS, 0, WIN_SEVENS, WIN_SEVENS},
         {{0, 2, 3}},
         {"progress a2 100", "progress a2 100", "progress a2 100", "progress x3 100"}},
        {"quadruplets of mixed bars",
         320,
         {WIN_MIXED_BARS, WIN_MIXED_BARS, WIN_MIXED_BARS, WIN_MIXED_BARS},
         {{0, 1, 2, 3}},
         {"progress x4 100"}},
        {"types 6 to 9 only", 45, {WIN_SYMBOL_6, WIN_MIXED_BARS, WIN_TWO_SYMBOL_6, WIN_ONE_SYMBOL_6}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GamesWorld world(SignInStatus::Success, "1000");
        world.NewCalls();
        world.Settle(c.win, c.types, c.groups);
        Calls expected{"score board " + std::to_string(1000 + c.win)};
        expected.insert(expected.end(), c.unlocks.begin(), c.unlocks.end());
        EXPECT_EQ(world.NewCalls(), expected);
        EXPECT_EQ(world.prefs.GetLong(KEY_WIN_ALL, -1), 1000 + c.win);
    }
    GamesWorld world(SignInStatus::Success);
    world.NewCalls();
    world.Settle(0, {0, 0, 0, 0});
    EXPECT_EQ(world.NewCalls(), Calls{}) << "a spin without win";
}
