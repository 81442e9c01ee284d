// The real game, two players each on a profile of their own, against the games server on a local
// port: they sign in without a word, play, report through the real HTTP client, and each finds the
// other on the leaderboard screen.
#include "app/scene.h"
#include "engine/game.h"
#include "games_server/games_server.h"
#include "platform/desktop/curl_http.h"
#include "platform/headless/headless_platform.h"
#include "platform/pointer_input.h"
#include "platform/standin/server_games.h"
#include "platform/storage/deployment_file.h"
#include "platform/ui_parts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace zarnavo;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

const platform::UtcTime START = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{10};

// One player's game: a profile in memory, the real HTTP client and the games server's client, and
// the whole scene on the headless backend.
struct Player {
    // The games client is built first because the platform takes a pointer to it, and is attached
    // afterwards because the runtime it needs lives in the platform. The server's address has to
    // be in the settings before the client is built from them.
    Player(const std::string& server, std::uint64_t seed)
    {
        deployment = platform::LoadDeploymentSettings(ZARNAVO_DEPLOYMENT);
        deployment.gamesServer = server;
        games = std::make_unique<platform::standin::ServerGames>(prefs, deployment, http);
        headless = std::make_unique<platform::headless::HeadlessPlatform>(
            START, prefs, seed, platform::headless::ReplacedServices{.games = games.get()});
        headless->deployment = deployment;
        http.Attach(headless->runtime.Completions().GetPoster());
        // The server of the test is on this machine, as the desktop platform trusts the deployment's.
        http.TrustServer(platform::UrlHost(server));
        games->Attach(headless->runtime);
        input = std::make_unique<platform::PointerInput>(headless->runtime.Root());
        game = &app::BuildScene(headless->runtime, headless->services);
        // One frame up front lets the scene lay itself out before a tap looks up a position.
        headless->RunFrame();
    }

    // Runs frames, in real time too since the answers come over the network, until `done` or ten seconds.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the clock, so one that already holds runs no frame and
        // succeeds. Only this player's game moves on meanwhile.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            headless->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    platform::Node* Find(std::string_view name) const { return headless->runtime.Root().FindDescendant(name); }
    // Presses and releases at the node's world position, then runs a frame. A missing node fails
    // the test but returns only from this helper; the caller goes on.
    void Tap(std::string_view name)
    {
        const platform::Node* node = Find(name);
        ASSERT_NE(node, nullptr) << name;
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        input->Press(at);
        input->Release(at);
        headless->RunFrame();
    }
    // Spins until the total wins pass `total`.
    void PlayUntilPast(std::int64_t total)
    {
        // The limit of 500 spins ends the loop even if the wins never get there, and the assertion
        // below then reports it. The total must be passed, not just reached, so that two players
        // do not tie.
        for (int spin = 0; spin < 500 && prefs.GetLong("WinAll", 0) <= total; ++spin) {
            Tap("Spin Button");
            headless->Advance(6);
        }
        ASSERT_GT(prefs.GetLong("WinAll", 0), total);
    }
    // Joins the label texts under a screen, parents before children and siblings in order, one to
    // a line. Gives an empty text when the screen is not there.
    std::string Texts(std::string_view screen) const
    {
        std::string all;
        // A std::function rather than auto, since the lambda calls itself by name.
        const std::function<void(const platform::Node&)> visit = [&](const platform::Node& at) {
            if (const auto* label = at.GetBehaviour<platform::Label>()) all += label->text + "\n";
            for (std::size_t i = 0; i < at.ChildCount(); ++i) visit(*at.ChildAt(i));
        };
        if (const platform::Node* node = Find(screen)) visit(*node);
        return all;
    }

    // Members are destroyed in reverse order, so the input and the platform go before the games
    // client, and the client before the HTTP client, settings and prefs it was built with. Keep
    // that order when adding members.
    platform::MemoryPrefs prefs;
    platform::DeploymentSettings deployment;
    platform::desktop::CurlHttp http;
    std::unique_ptr<platform::standin::ServerGames> games;
    std::unique_ptr<platform::headless::HeadlessPlatform> headless;
    std::unique_ptr<platform::PointerInput> input;
    engine::Game* game = nullptr;
};

TEST(GamesServerPlay, TwoPlayersOnProfilesOfTheirOwnSeeEachOthersRank)
{
    std::string pattern = (fs::temp_directory_path() / "zarnavo-play-XXXXXX").string();
    // mkdtemp writes the final name into the pattern itself, which from here on is the directory's
    // real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const auto database = games::Database::Open("sqlite:" + pattern + "/games.sqlite3", 2);
    games::GamesStore store(*database);
    store.Migrate();
    games::GamesServer server({}, store);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    Player ann(server.Origin(), 3);
    Player bob(server.Origin(), 4);
    for (Player* player : {&ann, &bob}) {
        // No tap is made here: running frames has to be enough for the sign-in to reach the prefs.
        ASSERT_TRUE(player->RunUntil([&] { return player->prefs.GetString("Authenticated", "") == "True"; }));
        EXPECT_TRUE(player->games->IsSignedIn());
    }
    // With one id for both, the renames and totals below would fall on a single player.
    EXPECT_NE(ann.prefs.GetString("GamesPlayer", ""), bob.prefs.GetString("GamesPlayer", ""));
    // Each picks a name, through the server's own route.
    httplib::Client client(server.Origin());
    for (Player* player : {&ann, &bob}) {
        const std::string name = player == &ann ? "Ann" : "Bob";
        const auto renamed = client.Put("/v1/players/" + player->prefs.GetString("GamesPlayer", "") + "/name",
                                        {{"Authorization", "Bearer " + player->prefs.GetString("GamesToken", "")}},
                                        "{\"name\":\"" + name + "\"}", "application/json");
        // The result is empty when no answer came, so it is tested before its status is read.
        ASSERT_TRUE(renamed && renamed->status == 200);
    }

    ann.PlayUntilPast(0);
    // Bob plays until he is past Ann's total at this moment, which sets the two apart for the
    // ranking.
    bob.PlayUntilPast(ann.prefs.GetLong("WinAll", 0));
    // Both queues have to drain before the totals are read and the store is asked for its ranked
    // players.
    ASSERT_TRUE(ann.RunUntil([&] { return ann.games->Queue().empty(); }));
    ASSERT_TRUE(bob.RunUntil([&] { return bob.games->Queue().empty(); }));
    const std::int64_t annTotal = ann.prefs.GetLong("WinAll", 0);
    const std::int64_t bobTotal = bob.prefs.GetLong("WinAll", 0);
    EXPECT_EQ(store.RankedPlayers(), 2);

    for (Player* player : {&ann, &bob}) {
        player->Tap("Leaderboard Button");
        ASSERT_TRUE(player->RunUntil([&] { return player->Find("StandIn/Leaderboard") != nullptr; }));
        const std::string shown = player->Texts("StandIn/Leaderboard");
        const bool isAnnFirst = annTotal > bobTotal;
        // True for Ann when she leads and for Bob when she does not. With totals of 40 for Ann and
        // 55 for Bob, isAnnFirst is false, the lines are "2. Ann" and "1. Bob", and Bob's own rank
        // is 1.
        const bool isFirst = (player == &ann) == isAnnFirst;
        const std::string annLine = std::to_string(isAnnFirst ? 1 : 2) + ". Ann";
        const std::string bobLine = std::to_string(isAnnFirst ? 2 : 1) + ". Bob";
        EXPECT_THAT(shown, HasSubstr(annLine));
        EXPECT_THAT(shown, HasSubstr(bobLine));
        // The line break in the middle matches because Texts ends each label with one, so the name
        // and the rank must be neighbouring labels.
        EXPECT_THAT(shown, HasSubstr(std::string("You: ") + (player == &ann ? "Ann" : "Bob") + "\nRank " +
                                     (isFirst ? "1" : "2") + " of 2"));
    }
    // The server stops before its database's directory is removed; an error in the removal is
    // ignored and does not fail the test.
    server.Stop();
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
}

}  // namespace
