// The games server's client against a scripted server on the headless runtime: its player kept in
// the prefs, its queue of reports through the server's outages and refusals, and its screens.
#include "platform/standin/server_games.h"

#include "platform/json_value.h"
#include "platform/ui_parts.h"
#include "standin_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::platform;
using platform::standin::ServerGames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The lengths matter: the client accepts an id of 32 characters and a token of 64 from its prefs,
// and the damaged-player test shows shorter ones refused.
const std::string ANN = std::string(32, 'a');
const std::string ANN_TOKEN = std::string(64, '1');
const std::string BOB = std::string(32, 'b');
const std::string BOB_TOKEN = std::string(64, '2');

// A server that answers what `answer` says, on the next frame; with `isOffline` nothing is
// reached (status 0). Every request is kept, as "METHOD PATH BODY".
struct ScriptedServer : HttpSender {
    // The answer is resolved before `Send` returns, but the resolver works through the runtime's
    // poster, so the client hears of it from a frame and not inside its own call.
    Pending<TextAnswer> Send(HttpRequest request) override
    {
        auto [pending, resolver] = Resolver<TextAnswer>::Make(poster);
        // Cuts the server's address off by length and keeps the slash that starts the path. The
        // configured address ends in a slash, so a client that merely joined the two would yield
        // `//v1/players` and match none of the expected requests.
        const std::string path = request.url.substr(std::string("http://games.test").size());
        seen.push_back(request.method + " " + path + (request.body.empty() ? "" : " " + request.body));
        for (const auto& [name, value] : request.headers) {
            if (name == "Authorization") tokens.push_back(value);
        }
        TextAnswer answer;
        if (!isOffline) {
            answer.status = respond ? respond(request.method, path) : 200;
            answer.ok = answer.status >= 200 && answer.status < 300;
            // The key is the path with its query, as in `leaderboard?around=2`. A path without a
            // scripted body gets an empty object.
            answer.body = bodies.contains(path) ? bodies[path] : "{}";
            // The sign-up body depends on the status: a `respond` that gives 200 for `/v1/players`
            // leaves the client without a player.
            if (answer.status == 201 && path == "/v1/players") answer.body = nextPlayer;
        }
        resolver.Resolve(std::move(answer));
        return pending;
    }

    // Must be set before the first request. `Client::Start` does it on each run.
    CompletionQueue::Poster poster;
    bool isOffline = false;
    std::function<int(const std::string& method, const std::string& path)> respond;
    std::map<std::string, std::string> bodies;
    std::string nextPlayer = "{\"player\":\"" + ANN + "\",\"token\":\"" + ANN_TOKEN + "\",\"name\":\"Player 1234\"}";
    std::vector<std::string> seen;
    std::vector<std::string> tokens;
};

// The client on a runtime with the stand-in layer and the shipped ids, as the desktop runs it.
struct Client : zarnavo::testing::StandInRig {
    Client() : StandInRig(UtcTime{std::chrono::seconds{1740823200}}) { Start(); }

    // A new run of the program on the same prefs.
    void Start()
    {
        // The ids and names are filled in before `ServerGames` is made from them.
        // `achievementTriple7` gets no display name, which the achievements screen test relies on.
        auto& d = headless.deployment;
        d.gamesServer = "http://games.test/";
        d.leaderboardTotalWins = "leaderboard_total_wins";
        d.leaderboardTotalWinsName = "Total Wins";
        d.achievementTwins = "achievement_twins";
        d.achievementTwinsName = "Seeing Double";
        d.achievementTriple7 = "achievement_triple_7";
        server.poster = headless.runtime.Completions().GetPoster();
        // Each `Start` puts this script back, so a test that wants other answers sets its own
        // after the client is made or restarted. `isOffline` and `bodies` stay as they were.
        server.respond = [](const std::string& method, const std::string& path) {
            return method == "POST" && path == "/v1/players" ? 201 : 200;
        };
        // `emplace` destroys the former client before it makes the next. What it held in memory is
        // lost, and the new one has only the prefs to go by, as after a real restart.
        games.emplace(prefs, headless.deployment, server);
        games->Attach(headless.runtime);
    }

    SignInStatus SignIn()
    {
        std::optional<SignInStatus> status;
        // The callback writes to a local, so the wait below has to run the frames that bring the
        // answer. If none comes, the expectation fails and the result reads Failed.
        games->SignIn(SignInInteractivity::NoPrompt).Then(*owner, [&](const SignInStatus& s) { status = s; });
        Wait(0.1);
        EXPECT_TRUE(status);
        return status.value_or(SignInStatus::Failed);
    }
    void Score(std::int64_t total, int spins)
    {
        // `ReportScore` takes only the total. The client reads the spins for its report from this
        // pref, so it is set first.
        prefs.SetInt("SpinCount", spins);
        games->ReportScore(total, "leaderboard_total_wins");
        headless.RunFrame();
    }
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> reports;
        for (const auto& request : server.seen) {
            // The space and brace after `/achievements` pick the posts that carry a body and leave
            // out the plain request for the achievements screen.
            if (request.find("/scores") != std::string::npos || request.find("/achievements {") != std::string::npos) {
                reports.push_back(request);
            }
        }
        return reports;
    }
    std::string Texts(std::string_view screen) const
    {
        const Node* node = Find(screen);
        std::string all;
        if (node == nullptr) return "(no screen)";
        // Goes depth first in child order and ends each label with a newline, so a test can check
        // neighbouring rows with one string. The lambda needs the `std::function` to call itself
        // by name.
        const std::function<void(const Node&)> visit = [&](const Node& at) {
            if (const auto* label = at.GetBehaviour<Label>()) all += label->text + "\n";
            for (std::size_t i = 0; i < at.ChildCount(); ++i) visit(*at.ChildAt(i));
        };
        visit(*node);
        return all;
    }

    // Declared before `games`, so it is destroyed after the client that sends through it.
    ScriptedServer server;
    std::optional<ServerGames> games;
};

TEST(ServerGames, TheFirstSignInMakesAPlayerWhomLaterRunsSignInWithoutAsking)
{
    Client client;
    EXPECT_FALSE(client.games->IsSignedIn());
    EXPECT_EQ(client.SignIn(), SignInStatus::Success);
    EXPECT_TRUE(client.games->IsSignedIn());
    EXPECT_EQ(client.prefs.GetString("GamesPlayer", ""), ANN);
    EXPECT_EQ(client.prefs.GetString("GamesToken", ""), ANN_TOKEN);
    // The list must match whole: one request, with an empty object as its body.
    EXPECT_THAT(client.server.seen, ElementsAre("POST /v1/players {}"));

    // The next run is signed in before the server has said anything, even with the server away.
    client.server.seen.clear();
    client.server.isOffline = true;
    client.Start();
    std::optional<SignInStatus> status;
    client.games->SignIn(SignInInteractivity::NoPrompt).Then(*client.owner, [&](const SignInStatus& s) { status = s; });
    EXPECT_FALSE(status) << "never inside the call";
    client.headless.RunFrame();
    // Success with the server out of reach, because the saved id and token are enough. The client
    // still asks after its player.
    EXPECT_EQ(status, SignInStatus::Success);
    EXPECT_THAT(client.server.seen, ElementsAre("GET /v1/players/" + ANN));
    // `tokens` was not cleared between the runs, so the single entry also shows that the sign-up
    // carried no token.
    EXPECT_THAT(client.server.tokens, ElementsAre("Bearer " + ANN_TOKEN));
}

TEST(ServerGames, AMissingOrDamagedPlayerIsANewPlayer)
{
    // In turn: nothing saved, no token, a token of 63 characters, one of the right length with
    // letters it does not accept, an id of 30, an id with a newline at its end, and bytes that are
    // no valid text with a huge token.
    const std::pair<std::string, std::string> damaged[] = {
        {"", ""},
        {ANN, ""},
        {ANN, ANN_TOKEN.substr(1)},
        {ANN, std::string(64, 'G')},
        {ANN.substr(2), ANN_TOKEN},
        {ANN + "\n", ANN_TOKEN},
        {"\xff\xfe", std::string(100000, 'x')},
    };
    for (const auto& [player, token] : damaged) {
        Client client;
        client.prefs.SetString("GamesPlayer", player);
        client.prefs.SetString("GamesToken", token);
        // No name in this answer: an id and a token are enough for a usable player.
        client.server.nextPlayer = "{\"player\":\"" + BOB + "\",\"token\":\"" + BOB_TOKEN + "\"}";
        EXPECT_EQ(client.SignIn(), SignInStatus::Success);
        EXPECT_THAT(client.server.seen, ElementsAre("POST /v1/players {}"));
        EXPECT_EQ(client.prefs.GetString("GamesToken", ""), BOB_TOKEN);
    }
    // A sign-up the server cannot take, or answers with no usable player, fails and keeps nothing.
    for (const std::string answer : {"{}", "{\"player\":\"x\",\"token\":\"y\"}", "not json"}) {
        Client client;
        // Each of these bodies arrives with status 201, so the client must judge the content and
        // not the status alone.
        client.server.nextPlayer = answer;
        EXPECT_EQ(client.SignIn(), SignInStatus::Failed) << answer;
        EXPECT_FALSE(client.games->IsSignedIn());
        EXPECT_EQ(client.prefs.GetString("GamesToken", ""), "");
    }
}

TEST(ServerGames, ReportsWaitOutAnOutageInThePrefsAndGoOldestFirst)
{
    Client client;
    // With a saved player the sign-in succeeds offline, so the reports have an owner while the
    // server is away.
    client.prefs.SetString("GamesPlayer", ANN);
    client.prefs.SetString("GamesToken", ANN_TOKEN);
    client.server.isOffline = true;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    client.Score(100, 10);
    client.games->ReportProgress("achievement_twins", 100.0);
    client.games->ReportProgress("achievement_triple_7", 50.0);  // not unlocked: nothing to send
    // A newer total replaces a waiting one: 100 and then 300 give way to 700 with its 15 spins. It
    // queues behind the unlock, which was reported before it.
    client.Score(300, 12);
    client.Score(700, 15);
    client.headless.RunFrame();
    // The first report went out and came back unsent; the newer scores replaced each other.
    EXPECT_EQ(client.prefs.GetString("GamesQueue", ""), "unlock achievement_twins\nscore 700 15\n");

    // The program ends; the next run sends what waited, in order, once the server is back.
    client.Start();
    client.server.seen.clear();
    client.server.isOffline = false;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    client.Wait(0.5);
    EXPECT_THAT(client.Reports(),
                ElementsAre("POST /v1/players/" + ANN + "/achievements {\"achievement\":\"achievement_twins\"}",
                            "POST /v1/players/" + ANN +
                                "/scores {\"leaderboard\":\"leaderboard_total_wins\",\"total\":700,\"spins\":15}"));
    // The key is still there with an empty value. `GetString` with an empty default could not tell
    // that from a missing key.
    EXPECT_EQ(client.prefs.Find("GamesQueue"), std::optional<std::string>(""));
    // An unlock the server confirmed is not sent again.
    client.games->ReportProgress("achievement_twins", 100.0);
    client.Wait(0.2);
    EXPECT_EQ(client.Reports().size(), 2u);
}

TEST(ServerGames, ABusyServerIsTriedAgainLaterWithLongerWaits)
{
    Client client;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    // Counts down as scores arrive: 3 to 2 and 2 to 1 answer 429, 1 to 0 answers 503, and the
    // fourth report gets 200. Both statuses must lead to another try.
    int busy = 3;
    client.server.respond = [&](const std::string&, const std::string& path) {
        if (path.ends_with("/scores") && busy > 0) return --busy == 0 ? 503 : 429;
        return 200;
    };
    client.Score(100, 10);
    client.Wait(0.5);
    EXPECT_EQ(client.Reports().size(), 1u);
    client.Wait(1.0);  // the second try after a second
    EXPECT_EQ(client.Reports().size(), 2u);
    // About 2.5 seconds in. The second try went out near 1 and the third is due near 3, so the
    // count stays at two.
    client.Wait(1.0);  // the third after two more
    EXPECT_EQ(client.Reports().size(), 2u);
    client.Wait(1.5);
    EXPECT_EQ(client.Reports().size(), 3u);
    // The wait doubles again to four seconds: the fourth try goes out near 7 and this runs to
    // about 8.5.
    client.Wait(4.5);
    EXPECT_EQ(client.Reports().size(), 4u);
    EXPECT_TRUE(client.games->Queue().empty());
}

TEST(ServerGames, ARefusalIsDroppedAndToldOnceInPlayersWords)
{
    Client client;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    client.server.respond = [](const std::string&, const std::string& path) {
        return path.ends_with("/scores") ? 409 : 200;
    };
    client.server.bodies["/v1/players/" + ANN + "/scores"] = "{\"code\":\"shrinks\",\"error\":\"the total is below\"}";
    client.Score(100, 10);
    client.Wait(0.2);
    // A 409 takes the report off the queue, unlike a busy server or an outage, which leave it
    // there to be sent again.
    EXPECT_TRUE(client.games->Queue().empty());
    const std::string shown = client.Texts("StandIn/Leaderboard Notice");
    EXPECT_THAT(shown, HasSubstr("The leaderboard already holds higher total wins for you"));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("below"))) << "the server's own words are not for players";
    client.Tap("StandIn/Leaderboard Notice/OK");
    // The second report is sent and refused as well, which makes two in the list, but no second
    // notice opens.
    client.Score(150, 11);
    client.Wait(0.2);
    EXPECT_EQ(client.Reports().size(), 2u);
    EXPECT_EQ(client.Find("StandIn/Leaderboard Notice"), nullptr);
}

TEST(ServerGames, APlayerTheServerForgotIsMadeAgainAndGetsWhatWasQueued)
{
    Client client;
    client.prefs.SetString("GamesPlayer", ANN);
    client.prefs.SetString("GamesToken", ANN_TOKEN);
    client.server.respond = [](const std::string& method, const std::string& path) {
        // Only Ann's scores are refused. Her sign-in still succeeds, so the client learns that she
        // is unknown from the report itself.
        if (path == "/v1/players/" + ANN + "/scores") return 401;
        return method == "POST" && path == "/v1/players" ? 201 : 200;
    };
    client.server.nextPlayer = "{\"player\":\"" + BOB + "\",\"token\":\"" + BOB_TOKEN + "\"}";
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    client.Score(100, 10);
    // Time for the whole chain: the refusal, the sign-up as Bob and the same report sent again
    // under his id.
    client.Wait(0.5);
    EXPECT_EQ(client.prefs.GetString("GamesPlayer", ""), BOB);
    const std::string report = "/scores {\"leaderboard\":\"leaderboard_total_wins\",\"total\":100,\"spins\":10}";
    EXPECT_THAT(client.Reports(), ElementsAre("POST /v1/players/" + ANN + report, "POST /v1/players/" + BOB + report));
    EXPECT_TRUE(client.games->Queue().empty());
}

TEST(ServerGames, TheLeaderboardScreenShowsTheTopThePlayerAndTheirRank)
{
    Client client;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    // The around list holds a control character in Cy's name, which must be gone on the screen,
    // and marks the player's own row with `me`.
    client.server.bodies["/v1/players/" + ANN + "/leaderboard?around=2"] =
        R"({"players":25,"rank":14,"name":"Ann","total":1500,"top":[{"rank":1,"name":"Bob","total":1234567}],)"
        R"("around":[{"rank":13,"name":"Cy\u0007","total":1600},{"rank":14,"name":"Ann","total":1500,"me":true}]})";
    client.games->ShowLeaderboard("leaderboard_total_wins");
    client.games->ShowLeaderboard("leaderboard_total_wins");  // a second press while the first loads
    client.Wait(0.2);
    const std::string shown = client.Texts("StandIn/Leaderboard");
    EXPECT_THAT(shown, HasSubstr("Total Wins"));
    EXPECT_THAT(shown, HasSubstr("1. Bob  1,234,567"));
    EXPECT_THAT(shown, HasSubstr("13. Cy  1,600\n14. Ann  1,500  (you)"));
    EXPECT_THAT(shown, HasSubstr("You: Ann\nRank 14 of 25 with 1,500"));
    // A second screen under a taken name would have got the number 2, so its absence shows that
    // the second press opened nothing.
    EXPECT_EQ(client.Find("StandIn/Leaderboard 2"), nullptr);
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("TEST MODE"))) << "the board is real";
    // Closed first, so that the next screen can have the plain name again.
    client.Tap("StandIn/Leaderboard/Close");

    // Out of reach, the screen says so and the game goes on.
    client.server.isOffline = true;
    client.games->ShowLeaderboard("leaderboard_total_wins");
    client.Wait(0.2);
    EXPECT_THAT(client.Texts("StandIn/Leaderboard"), HasSubstr("cannot be reached right now"));
}

TEST(ServerGames, TheAchievementsScreenShowsWhatTheServerKeeps)
{
    Client client;
    ASSERT_EQ(client.SignIn(), SignInStatus::Success);
    client.server.bodies["/v1/players/" + ANN + "/achievements"] =
        R"({"achievements":[{"achievement":"achievement_twins","unlocked_at":"2025-03-01T10:00:00Z"}]})";
    client.games->ShowAchievements();
    client.Wait(0.2);
    const std::string shown = client.Texts("StandIn/Achievements");
    // The server lists only the one unlocked achievement, so the eight comes from the client. The
    // name was in the sign-up answer.
    EXPECT_THAT(shown, HasSubstr("Player 1234: 1 of 8 unlocked"));
    EXPECT_THAT(shown, HasSubstr("Seeing Double \u2014 unlocked 1 Mar 2025"));
    // Without a display name the row falls back to the id, and an achievement missing from the
    // server's list counts as locked.
    EXPECT_THAT(shown, HasSubstr("achievement_triple_7 \u2014 locked"));
}

}  // namespace
