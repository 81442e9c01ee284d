// The games server over loopback on a store of its own: on SQLite, and (built with
// ZARNAVO_GAMES_ON_POSTGRES) on a throwaway PostgreSQL cluster, with the same cases.
#include "games_server/games_server.h"
#include "games_server/test_cluster.h"
#include "platform/json_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zarnavo;
using namespace zarnavo::games;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// The database every test of this program gets a fresh one of.
class Backend {
public:
    // A new empty database's address; empty (with the reason in `why`) when there is none.
    std::string NewDatabase(std::string& why)
    {
#ifdef ZARNAVO_GAMES_ON_POSTGRES
        // HasPostgres() is asked first, so a build without libpq reports that as the reason and no
        // cluster is started.
        if (!HasPostgres()) {
            why = "this build has no libpq";
            return {};
        }
        // The cluster is started by the first test that asks and then shared by the rest. A failed
        // start leaves its reason in `_why`, which keeps this line from trying again: later calls
        // give the same reason at once, and each test that asks is skipped.
        if (!_cluster && _why.empty()) _cluster = TestCluster::Start(_why);
        why = _why;
        return _cluster ? _cluster->NewDatabase() : std::string();
#else
        // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
        // string of our own that can be changed. On success `pattern` is the path of the new
        // folder.
        std::string pattern = (fs::temp_directory_path() / "zarnavo-games-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            why = "no temporary folder";
            return {};
        }
        _folders.push_back(pattern);
        // The file name can be the same each time because each call has a folder to itself.
        return "sqlite:" + pattern + "/games.sqlite3";
#endif
    }

    ~Backend()
    {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not let out. The error is ignored: at worst a temporary folder stays behind.
        std::error_code error;
        for (const auto& folder : _folders) fs::remove_all(folder, error);
    }

private:
    std::unique_ptr<TestCluster> _cluster;
    std::string _why;
    std::vector<fs::path> _folders;
};

// The static local is made on first use and destroyed when the program ends, after the tests have
// run. One cluster therefore serves the whole run, and the SQLite folders stay until no test can
// have a file open in them.
Backend& TheBackend()
{
    static Backend backend;
    return backend;
}

// What SignUp got back from the server. The id goes into request paths, the token into the
// Authorization header made by As, and the name is the one the server settled on, which for a
// nameless sign-up is its own choice.
struct Player {
    std::string id;
    std::string token;
    std::string name;
};

// Parses an answer's body. A missing answer or a body that is not JSON is recorded as a failure
// and gives a default value, so the test goes on. EXPECT is used because gtest's ASSERT macros
// return without a value and do not compile in a function that returns one.
platform::JsonValue Json(const httplib::Result& result)
{
    EXPECT_TRUE(result) << "no answer";
    if (!result) return {};
    auto json = platform::ParseJson(result->body);
    EXPECT_TRUE(json) << result->body;
    return json ? *json : platform::JsonValue{};
}

// Gives each test a new database and a running server with a client for it. The server is built on
// the store and the store on the database, so the members are declared in that order: destruction
// runs backwards, and the client and server are gone before what they use.
class GamesServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        address = TheBackend().NewDatabase(why);
        // A skip in SetUp also keeps the test body from running, so no test meets the null client
        // and store that would be left here.
        if (address.empty()) GTEST_SKIP() << "PostgreSQL is not available: " << why;
        StartServer();
    }

    // The server on the store at `address`, with the given limits; the default limits but for new
    // players, of which the tests make many from one address.
    void StartServer(GamesServer::Settings settings = Defaults())
    {
        // The old server goes first, because the lines below replace the store and database it was
        // built on. `address` does not change, so a test that calls this again gets a new server,
        // with other limits if it wants, over the data already stored.
        server.reset();
        database = Database::Open(address, 4);
        store = std::make_unique<GamesStore>(*database);
        // This also runs on a database that has its tables and players already, whenever a test
        // starts a second server, and it must leave them as they are.
        store->Migrate();
        server = std::make_unique<GamesServer>(settings, *store);
        // The server takes its time from `clock`, so stored times are exact and move only when a
        // test moves them.
        server->now = [this] { return clock.load(); };
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        client = std::make_unique<httplib::Client>(server->Origin());
    }

    // The sign-up limits are far above what a test needs: the largest makes 16 players in a row,
    // against a burst of 1000. The one allowed origin is the one the origin test sends. Other
    // limits keep the server's own defaults.
    static GamesServer::Settings Defaults()
    {
        GamesServer::Settings settings;
        settings.newPlayersPerMinute = 6000;
        settings.newPlayersBurst = 1000;
        settings.allowedOrigins = {"http://127.0.0.1:8080"};
        return settings;
    }

    // `name` is raw JSON put into the body as it stands, quotes included, so a test can send
    // escapes: "\"Ann\"" makes {"name":"Ann"}. Without a name the body is {} and the server picks
    // one. Fields missing from the answer come back as empty strings.
    Player SignUp(std::string_view name = {})
    {
        const std::string body = name.empty() ? "{}" : "{\"name\":" + std::string(name) + "}";
        const auto result = client->Post("/v1/players", body, "application/json");
        EXPECT_EQ(result ? result->status : 0, 201);
        const auto json = Json(result);
        return {std::string(json.TextAt("player").value_or("")), std::string(json.TextAt("token").value_or("")),
                std::string(json.TextAt("name").value_or(""))};
    }

    static httplib::Headers As(const Player& player) { return {{"Authorization", "Bearer " + player.token}}; }

    // `total` and `spins` are the player's running totals, not what was added since the last
    // report: 100 after 10 spins followed by 300 after 20 means that the ten new spins won 200.
    httplib::Result Report(const Player& player, std::int64_t total, std::int64_t spins)
    {
        return client->Post("/v1/players/" + player.id + "/scores", As(player),
                            "{\"leaderboard\":\"leaderboard_total_wins\",\"total\":" + std::to_string(total) +
                                ",\"spins\":" + std::to_string(spins) + "}",
                            "application/json");
    }

    // Fetches the player's own leaderboard page, with `around` passed on as the query value. The
    // status is not checked here, so a refusal shows up as fields missing from the returned value.
    platform::JsonValue Board(const Player& player, int around = 2)
    {
        return Json(
            client->Get("/v1/players/" + player.id + "/leaderboard?around=" + std::to_string(around), As(player)));
    }

    // Milliseconds since the epoch, so adding 1000 is one second and 3'600'000 one hour. It is
    // atomic because the server's threads read it while the test changes it.
    std::atomic<std::int64_t> clock{1'740'823'200'000};  // 2025-03-01T10:00:00Z
    std::string address;
    std::unique_ptr<Database> database;
    std::unique_ptr<GamesStore> store;
    std::unique_ptr<GamesServer> server;
    std::unique_ptr<httplib::Client> client;
};

// A request that got no answer counts as status 0, which equals no HTTP status, so a comparison
// fails with a message instead of reading through an empty result.
int Status(const httplib::Result& result)
{
    return result ? result->status : 0;
}

// An entry without a name becomes "?", so it still takes its place in the list and an order check
// shows where it was.
std::vector<std::string> Names(const platform::JsonValue& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries.Elements()) names.emplace_back(entry.TextAt("name").value_or("?"));
    return names;
}

TEST_F(GamesServerTest, TwoPlayersSeeEachOtherRankedByTotalThenByWhoReachedItFirst)
{
    const Player ann = SignUp("\"Ann\"");
    const Player bob = SignUp("\"Bob\"");
    const Player cid = SignUp();
    // Cid signed up without a name, so the server gave him one: "Player" and four digits. The
    // order check below uses whatever it chose.
    EXPECT_THAT(cid.name, ::testing::MatchesRegex("Player [0-9]{4}"));
    EXPECT_EQ(Status(Report(ann, 500, 20)), 200);
    // The steps between reports make the times differ. Ann and Cid both end at 500, and Ann is
    // ahead only because she got there two seconds earlier.
    clock += 1000;
    EXPECT_EQ(Status(Report(bob, 900, 20)), 200);
    clock += 1000;
    EXPECT_EQ(Status(Report(cid, 500, 30)), 200);

    const auto board = Board(ann);
    EXPECT_EQ(board.IntegerAt("players"), 3);
    // Bob has 900, and Ann and Cid have 500 each, so the order is Bob, Ann, Cid and Ann's rank is
    // 2. Ranks count from 1.
    EXPECT_EQ(board.IntegerAt("rank"), 2);
    EXPECT_EQ(board.TextAt("name"), "Ann");
    EXPECT_THAT(Names(*board.Find("top")), ::testing::ElementsAre("Bob", "Ann", cid.name));
    EXPECT_EQ(board.Find("top")->Elements()[1].Find("me")->Bool(), true);
    // The mark is left out of other players' entries altogether; it is not sent as false.
    EXPECT_EQ(board.Find("top")->Elements()[0].Find("me"), nullptr);

    // Bob sees Ann too, and passes on no token of anyone: the page has names, ranks and totals only.
    const auto seen = client->Get("/v1/players/" + bob.id + "/leaderboard?around=1", As(bob));
    ASSERT_EQ(Status(seen), 200);
    EXPECT_THAT(seen->body, HasSubstr("\"name\":\"Ann\""));
    EXPECT_THAT(seen->body, ::testing::Not(HasSubstr(ann.token)));
    // The id is kept back as well as the token, since it is part of every path the player uses.
    EXPECT_THAT(seen->body, ::testing::Not(HasSubstr(ann.id)));
    EXPECT_EQ(Board(bob, 1).IntegerAt("rank"), 1);

    // A player without a score yet is not ranked.
    const Player dee = SignUp();
    // Rank 0 stands for "not ranked", as real ranks start at 1. Such a player has no neighbours to
    // show, so "around" is present but empty.
    EXPECT_EQ(Board(dee).IntegerAt("rank"), 0);
    EXPECT_TRUE(Board(dee).Find("around")->Elements().empty());
}

TEST_F(GamesServerTest, RequestsWithoutTheRightTokenAreRefusedAlike)
{
    const Player ann = SignUp();
    const Player bob = SignUp();
    const std::string path = "/v1/players/" + ann.id;
    // Each entry misses in one way: no header, another player's valid token, a token with its last
    // digit changed, one with a digit too many, 64 characters that are not hex, the right token
    // under another scheme, and a very long one. The last digit is replaced by "1" if it was "0"
    // and by "0" otherwise, so the result surely differs from the real token.
    const std::vector<httplib::Headers> wrong = {
        {},
        {{"Authorization", "Bearer " + bob.token}},
        {{"Authorization", "Bearer " + ann.token.substr(0, 63) + (ann.token[63] == '0' ? "1" : "0")}},
        {{"Authorization", "Bearer " + ann.token + "0"}},
        {{"Authorization", "Bearer " + std::string(64, 'z')}},
        {{"Authorization", "Basic " + ann.token}},
        {{"Authorization", "Bearer " + std::string(4000, 'a')}},
    };
    for (const auto& headers : wrong) {
        const auto result = client->Get(path, headers);
        EXPECT_EQ(Status(result), 401);
        EXPECT_EQ(Json(result).TextAt("code"), "unauthorized");
        // The report itself is well formed and would be taken with the right token, so the 401 can
        // only come from the header.
        EXPECT_EQ(Status(client->Post(path + "/scores", headers, "{\"total\":10,\"spins\":5}", "application/json")),
                  401);
    }
    // The right token on another player's path, and unknown or malformed ids.
    EXPECT_EQ(Status(client->Get("/v1/players/" + bob.id, As(ann))), 401);
    // An unknown id gets the same 401 as a known id with a wrong token, so the answer does not
    // tell whether a player exists.
    EXPECT_EQ(Status(client->Get("/v1/players/" + std::string(32, '0'), As(ann))), 401);
    // Still 32 characters long, but the last one is a quote that cannot be part of an id. It too
    // is answered like a wrong token, not as an error of the store.
    EXPECT_EQ(Status(client->Get("/v1/players/" + ann.id.substr(0, 31) + "'", As(ann))), 401);
    // This path is answered as one that does not exist, with 404 and not the 401 of a bad id.
    EXPECT_EQ(Status(client->Get("/v1/players/..%2f..%2fetc", As(ann))), 404);
    EXPECT_EQ(Status(client->Get(path, As(ann))), 200);
    // Nothing a refused request sent was kept.
    EXPECT_EQ(Json(client->Get(path, As(ann))).IntegerAt("total"), 0);
}

// The rule under test: between two reports the total may grow by at most MAX_SPIN_WIN for each new
// spin, and neither the total nor the spin count may go down. A refused report changes nothing and
// gets a 409 with the held total.
TEST_F(GamesServerTest, ScoresOnlyGrowByWhatTheSpinsCouldPay)
{
    const Player ann = SignUp();
    ASSERT_EQ(Status(Report(ann, 1000, 10)), 200);
    struct Case {
        std::int64_t total, spins;
        int status;
        const char* code;
    };
    // The cases run in order against the same held state of 1000 after 10 spins. That works
    // because the refusals leave it alone, so the one accepted case has to stay last. With 12
    // spins there are two new ones, so 2 * MAX_SPIN_WIN more is the limit and one credit above it
    // is refused. In the last case the allowed growth does not fit in 64 bits, so it also covers a
    // bound that would overflow if simply multiplied out.
    const Case cases[] = {
        {900, 11, 409, "shrinks"},
        {1000, 9, 409, "spins_back"},
        {1001, 10, 409, "too_large"},                         // no new spin, no new win
        {1000 + 2 * MAX_SPIN_WIN + 1, 12, 409, "too_large"},  // one credit more than two spins pay
        {-5, 11, 409, "negative"},
        {INT64_MAX, INT64_MAX, 200, nullptr},  // as much as that many spins pay
    };
    for (const Case& c : cases) {
        const auto result = Report(ann, c.total, c.spins);
        EXPECT_EQ(Status(result), c.status) << c.total << " after " << c.spins;
        if (c.code != nullptr) {
            const auto json = Json(result);
            EXPECT_EQ(json.TextAt("code"), c.code);
            EXPECT_EQ(json.IntegerAt("total"), 1000) << "the refusal says what the server holds";
            EXPECT_FALSE(json.TextAt("error").value_or("").empty());
        }
    }
    // The largest 64-bit total has to come back digit for digit, which it would not if it passed
    // through a double anywhere on the way.
    EXPECT_EQ(Json(client->Get("/v1/players/" + ann.id, As(ann))).IntegerAt("total"), INT64_MAX);

    // A report replayed after a later one is refused; the very last one sent again is taken as it was.
    const Player bob = SignUp();
    ASSERT_EQ(Status(Report(bob, 100, 10)), 200);
    ASSERT_EQ(Status(Report(bob, 300, 20)), 200);
    // Both numbers are lower here than the held 300 after 20, and the answer names the spins. The
    // code "shrinks" is for a total that falls while the spins do not, as with 900 after 11 spins
    // above.
    EXPECT_EQ(Json(Report(bob, 100, 10)).TextAt("code"), "spins_back");
    // Sending the last report again is not an error, so a client that lost the answer can repeat
    // it. The status "same" tells it that nothing new was stored.
    const auto again = Report(bob, 300, 20);
    EXPECT_EQ(Status(again), 200);
    EXPECT_EQ(Json(again).TextAt("status"), "same");
    // Spins without a win are kept; the exact bound of the pay table is taken.
    EXPECT_EQ(Status(Report(bob, 300, 25)), 200);
    // Bob stands at 300 after 25 spins, so 28 brings three new spins. Exactly 3 * MAX_SPIN_WIN
    // more is still taken: the bound is inclusive.
    EXPECT_EQ(Status(Report(bob, 300 + 3 * MAX_SPIN_WIN, 28)), 200);
    EXPECT_EQ(Json(client->Get("/v1/players/" + bob.id, As(bob))).IntegerAt("spins"), 28);
}

TEST_F(GamesServerTest, MalformedRequestsAreRefusedWithAReasonAndChangeNothing)
{
    const Player ann = SignUp();
    ASSERT_EQ(Status(Report(ann, 50, 5)), 200);
    const std::string scores = "/v1/players/" + ann.id + "/scores";
    // The player holds 50 after 5 spins, so 60 after 6 would be taken if it were well formed; only
    // the form can be the reason for a refusal. 60.0 and 6e1 equal 60 but are not written as plain
    // integers, the twenty nines do not fit in 64 bits, a key given twice is refused rather than
    // one of the two being picked, and \xff is not valid UTF-8.
    const char* bodies[] = {
        "",  // no total at all
        "{",
        "[1,2]",
        "{\"total\":60,\"spins\":6",
        "{\"total\":60,\"spins\":6}x",
        "{\"total\":60.0,\"spins\":6}",
        "{\"total\":\"60\",\"spins\":6}",
        "{\"total\":6e1,\"spins\":6}",
        "{\"total\":99999999999999999999,\"spins\":6}",
        "{\"total\":60,\"total\":70,\"spins\":6}",
        "{\"total\":60,\"spins\":6,\"x\":\"\xff\"}",
        "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
    };
    for (const char* body : bodies) {
        const auto result = client->Post(scores, As(ann), body, "application/json");
        EXPECT_EQ(Status(result), 400) << body;
        EXPECT_TRUE(Json(result).TextAt("error")) << body;
    }
    // An unknown leaderboard in a correct body is a 404, which sets it apart from the 400 of a
    // body that cannot be read.
    EXPECT_EQ(Status(client->Post(scores, As(ann), "{\"leaderboard\":\"other\",\"total\":60,\"spins\":6}",
                                  "application/json")),
              404);
    // Larger than the server takes.
    const std::string big = "{\"total\":60,\"spins\":6,\"pad\":\"" + std::string(5000, 'x') + "\"}";
    // The numbers in this body are fine; it is refused for its size alone, with 413.
    EXPECT_EQ(Status(client->Post(scores, As(ann), big, "application/json")), 413);
    // The total is still 50 after all of the above, so no refused body was applied in part.
    EXPECT_EQ(Json(client->Get("/v1/players/" + ann.id, As(ann))).IntegerAt("total"), 50);
}

TEST_F(GamesServerTest, NamesAreCheckedWhenGivenAndWhenChanged)
{
    const Player ann = SignUp("\"Zo\\u00eb \\ud83c\\udfb0\"");
    EXPECT_EQ(ann.name, "Zo\u00eb \U0001F3B0");
    // Raw JSON values, as SignUp takes them: an empty name, control characters (U+0007, a line
    // break, U+0085), a character that turns the text direction round, an invisible one, a space
    // at the edge, a number instead of a string, and a name of 25 letters.
    const char* bad[] = {"\"\"",
                         "\"a\\u0007b\"",
                         "\"line\\nbreak\"",
                         "\"\\u202eevil\"",
                         "\"zero\\u200bwidth\"",
                         "\" padded\"",
                         "\"\\u0085c1\"",
                         "12",
                         "\""
                         "abcdefghijklmnopqrstuvwxy"
                         "\""};
    // Each bad name is tried at sign-up and at renaming, because both ways in must keep the same
    // rules.
    for (const char* name : bad) {
        const auto made = client->Post("/v1/players", "{\"name\":" + std::string(name) + "}", "application/json");
        EXPECT_EQ(Status(made), 400) << name;
        EXPECT_EQ(Json(made).TextAt("code"), "bad_name") << name;
        EXPECT_EQ(Status(client->Put("/v1/players/" + ann.id + "/name", As(ann), "{\"name\":" + std::string(name) + "}",
                                     "application/json")),
                  400)
            << name;
    }
    const auto renamed =
        client->Put("/v1/players/" + ann.id + "/name", As(ann), "{\"name\":\"Annie\"}", "application/json");
    EXPECT_EQ(Status(renamed), 200);
    // Only players with a score are on the board, so Ann needs one before her new name can show up
    // in "top".
    ASSERT_EQ(Status(Report(ann, 10, 1)), 200);
    EXPECT_EQ(Board(ann).TextAt("name"), "Annie");
    EXPECT_THAT(Names(*Board(ann).Find("top")), ::testing::ElementsAre("Annie"));
}

TEST_F(GamesServerTest, AchievementsUnlockOnceAndKeepTheirFirstTime)
{
    const Player ann = SignUp();
    const std::string path = "/v1/players/" + ann.id + "/achievements";
    const auto first = client->Post(path, As(ann), "{\"achievement\":\"achievement_twins\"}", "application/json");
    // 201 says the achievement is new; a repeat gets 200. The time in the answer is the test clock
    // at the first unlock.
    EXPECT_EQ(Status(first), 201);
    EXPECT_EQ(Json(first).TextAt("unlocked_at"), "2025-03-01T10:00:00Z");
    // An hour passes before the repeat, so a server that stored the time again would answer 11:00
    // below instead of 10:00.
    clock += 3'600'000;
    const auto second = client->Post(path, As(ann), "{\"achievement\":\"achievement_twins\"}", "application/json");
    EXPECT_EQ(Status(second), 200);
    EXPECT_EQ(Json(second).Find("new")->Bool(), false);
    EXPECT_EQ(Json(second).TextAt("unlocked_at"), "2025-03-01T10:00:00Z");
    EXPECT_EQ(Status(client->Post(path, As(ann), "{\"achievement\":\"achievement_triple_7\"}", "application/json")),
              201);
    // An unknown name, a value that is not a string and a missing field all get the same 404.
    for (const char* unknown : {"{\"achievement\":\"achievement_free_money\"}", "{\"achievement\":7}", "{}"}) {
        EXPECT_EQ(Status(client->Post(path, As(ann), unknown, "application/json")), 404) << unknown;
    }

    const auto list = Json(client->Get(path, As(ann)));
    // The repeat added no second entry. This is an ASSERT because the lines below index the list.
    ASSERT_EQ(list.Find("achievements")->Elements().size(), 2u);
    // The list runs in order of unlocking: twins at 10:00, then triple_7 at 11:00. Sorted by name
    // it would be the other way round.
    EXPECT_EQ(list.Find("achievements")->Elements()[0].TextAt("achievement"), "achievement_twins");
    EXPECT_EQ(list.Find("achievements")->Elements()[1].TextAt("unlocked_at"), "2025-03-01T11:00:00Z");
    // Another player's list is their own.
    const Player bob = SignUp();
    EXPECT_TRUE(
        Json(client->Get("/v1/players/" + bob.id + "/achievements", As(bob))).Find("achievements")->Elements().empty());
}

TEST_F(GamesServerTest, AFloodFromOnePlayerIsHeldToItsRateAndOthersAreStillServed)
{
    GamesServer::Settings settings = Defaults();
    // Both players come from one address, so its limits are raised out of the way and a 429 can
    // only come from the player's own.
    settings.addressPerSecond = 100000;
    settings.addressBurst = 100000;
    StartServer(settings);
    const Player ann = SignUp();
    const Player bob = SignUp();
    int taken = 0;
    int limited = 0;
    // The allowance refills while the loop runs, so the time it took is part of the upper bound
    // below.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        const int status = Status(client->Get("/v1/players/" + ann.id, As(ann)));
        taken += status == 200 ? 1 : 0;
        limited += status == 429 ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(taken + limited, 1000);
    // At most the burst plus what the refill adds in the measured time can be served, with one
    // more for rounding. The burst itself must be served in full, which the next check covers.
    EXPECT_LE(taken, static_cast<int>(settings.playerBurst + settings.playerPerSecond * seconds) + 1);
    EXPECT_GE(taken, static_cast<int>(settings.playerBurst));
    // Bob's allowance is his own: Ann has used hers up, yet he is served from the same address.
    EXPECT_EQ(Status(client->Get("/v1/players/" + bob.id, As(bob))), 200);

    // An address is held to its own rate before any token is looked at.
    settings = Defaults();
    // With a burst of 5, a quick loop of 50 requests has about 45 refused. The check asks for 40,
    // which leaves room for five refills on a slow machine at one a second.
    settings.addressPerSecond = 1;
    settings.addressBurst = 5;
    StartServer(settings);
    int refused = 0;
    for (int i = 0; i < 50; ++i) {
        // This request carries no token at all, so the limit on the address has to work without
        // knowing a player.
        const auto result = client->Get("/v1/leaderboard");
        refused += Status(result) == 429 ? 1 : 0;
        if (Status(result) == 429) {
            EXPECT_EQ(result->get_header_value("Retry-After"), "1");
        }
    }
    EXPECT_GE(refused, 40);
}

TEST_F(GamesServerTest, NewPlayersPerAddressAreLimited)
{
    GamesServer::Settings settings = Defaults();
    // One new player a minute after a burst of 3: the ten quick requests below end long before a
    // fourth is due, so the count can be checked exactly.
    settings.newPlayersPerMinute = 1;
    settings.newPlayersBurst = 3;
    StartServer(settings);
    int made = 0;
    for (int i = 0; i < 10; ++i) made += Status(client->Post("/v1/players", "{}", "application/json")) == 201 ? 1 : 0;
    EXPECT_EQ(made, 3);
}

TEST_F(GamesServerTest, OnlyListedOriginsMayReadTheAnswers)
{
    const auto listed = client->Get("/v1/leaderboard", {{"Origin", "http://127.0.0.1:8080"}});
    EXPECT_EQ(listed->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
    // The answer depends on the Origin header, and Vary tells caches not to hand one origin's copy
    // to another.
    EXPECT_EQ(listed->get_header_value("Vary"), "Origin");
    const auto other = client->Get("/v1/leaderboard", {{"Origin", "https://evil.test"}});
    // Without this header a browser keeps the answer from the page that asked.
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

    // The browser sends this preflight by itself before a request with an Authorization header.
    // That header has to be named as allowed, or the real request is not sent.
    const auto preflight = client->Options(
        "/v1/players", {{"Origin", "http://127.0.0.1:8080"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(Status(preflight), 204);
    EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Headers"), HasSubstr("Authorization"));
    const auto refused = client->Options("/v1/players", {{"Origin", "https://evil.test"}});
    EXPECT_EQ(Status(refused), 403);
    EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
}

TEST_F(GamesServerTest, TheLogNamesRequestsButNeverATokenOrABody)
{
    std::vector<std::string> lines;
    // The log function is called on the server's worker threads, so both it and the test take this
    // mutex before they touch `lines`.
    std::mutex mutex;
    GamesServer::Settings settings = Defaults();
    settings.log = [&](std::string_view line) {
        const std::lock_guard lock(mutex);
        lines.emplace_back(line);
    };
    StartServer(settings);
    const Player ann = SignUp("\"Secret Name\"");
    Report(ann, 77, 7);
    client->Get("/v1/players/" + ann.id, As(ann));
    // The server logs a request once it has answered it, so a quick next request on another worker
    // may be logged first: the lines are checked as a set, after the server has stopped.
    server->Stop();
    const std::lock_guard lock(mutex);
    // Whole lines are compared and their number is fixed, so a token, a name or a total added to a
    // line, or one line too many, fails the test. The id does appear, as part of the path.
    EXPECT_THAT(lines,
                ::testing::UnorderedElementsAre("POST /v1/players -> 201", "POST /v1/players/" + ann.id + "/scores -> 200",
                                       "GET /v1/players/" + ann.id + " -> 200"));
}

TEST_F(GamesServerTest, WhatWasTakenSurvivesARestart)
{
    const Player ann = SignUp();
    ASSERT_EQ(Status(Report(ann, 400, 8)), 200);
    // A new database object, store and server on the same address. Ann's old token is still
    // accepted below, so the player is kept along with the score.
    StartServer();
    EXPECT_EQ(Json(client->Get("/v1/players/" + ann.id, As(ann))).IntegerAt("total"), 400);
    EXPECT_EQ(Board(ann).IntegerAt("rank"), 1);
}

// Servers started together on a new database: each makes the tables or waits for the one that
// does, none fails, and the schema is written once.
TEST(GamesStoreTest, SeveralServersStartingOnANewDatabaseAllFindItsTables)
{
    std::string why;
    const std::string address = TheBackend().NewDatabase(why);
    if (address.empty()) GTEST_SKIP() << "PostgreSQL is not available: " << why;
    constexpr int SERVERS = 8;
    std::vector<std::unique_ptr<Database>> databases;
    // Every server gets its own Database, opened before the threads start, so that Migrate is all
    // they race on.
    for (int i = 0; i < SERVERS; ++i) databases.push_back(Database::Open(address, 1));
    std::atomic<int> waiting{SERVERS};
    // Sized up front so that each thread writes only its own element and no lock is needed; they
    // are read after the joins.
    std::vector<std::string> errors(SERVERS);
    std::vector<std::thread> threads;
    for (int i = 0; i < SERVERS; ++i) {
        // `i` is copied because the loop goes on changing it; everything else outlives the threads
        // and is taken by reference.
        threads.emplace_back([&, i] {
            // All start migrating at the same moment.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            // An exception that left the thread function would end the whole program, so it is
            // kept as text. An empty text below means that this server's Migrate succeeded.
            try {
                GamesStore(*databases[i]).Migrate();
            } catch (const DatabaseError& error) {
                errors[i] = error.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_THAT(errors, ::testing::Each(""));
    EXPECT_EQ(databases[0]->Borrow()->Run("SELECT COUNT(*) FROM schema_version"), SqlRows{{"1"}});
    PlayerRecord ann{"0123456789abcdef0123456789abcdef", TokenHash(NewToken()), "Ann", {}, 0};
    // The player is added through the last server's database, while the count above used the
    // first, so the tables are usable from both.
    EXPECT_TRUE(GamesStore(*databases[SERVERS - 1]).AddPlayer(ann, 0));
}

// The store's ranks and pages against a plain sort of the same players, on a board with ties and
// totals across every bucket size; then many reports at once, none lost.
TEST_F(GamesServerTest, RanksAndPagesMatchASortOfThePlayers)
{
    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<PlayerRecord> players;
    for (int i = 0; i < 300; ++i) {
        PlayerRecord record;
        char id[33];
        // 7919 and 1000 have no common factor, so the 300 ids are all different but not in order
        // of creation: i = 0, 1, 2 give 0, 919 and 838. Ties settled by id therefore differ from
        // ties settled by insertion.
        std::snprintf(id, sizeof id, "%032x", i * 7919 % 1000);
        record.id = id;
        record.tokenHash = TokenHash(NewToken());
        record.name = "P" + std::to_string(i);
        ASSERT_TRUE(store->AddPlayer(record, 0));
        // Totals of every size, many of them equal; some players never score.
        const int kind = static_cast<int>(random() % 4);
        const std::int64_t total = kind == 0   ? 0
                                   : kind == 1 ? static_cast<std::int64_t>(random() % 20)
                                   : kind == 2 ? static_cast<std::int64_t>(random() % 5000)
                                               : static_cast<std::int64_t>(random() >> (random() % 40 + 1));
        Progress held;
        // Only five different times, so many equal totals also share a time and the id has to
        // decide.
        const std::int64_t at = static_cast<std::int64_t>(random() % 5);
        // total / MAX_SPIN_WIN + 1 spins can pay any such total, so the growth rule does not get
        // in the way. A total of 0 still reports one spin.
        ASSERT_EQ(store->Report(record.id, {total, total / MAX_SPIN_WIN + 1}, at, held), Verdict::Taken);
        // The record is read back, so the sort below works on the times the store really holds.
        players.push_back(*store->FindPlayer(record.id));
    }
    std::vector<PlayerRecord> ranked;
    std::copy_if(players.begin(), players.end(), std::back_inserter(ranked),
                 [](const PlayerRecord& p) { return p.progress.total > 0; });
    std::sort(ranked.begin(), ranked.end(), [](const PlayerRecord& a, const PlayerRecord& b) {
        // The reference order: larger totals first (hence the minus sign), then the earlier time,
        // then the smaller id. Ids are unique, so there is exactly one right order.
        return std::tuple(-a.progress.total, a.reachedAt, a.id) < std::tuple(-b.progress.total, b.reachedAt, b.id);
    });
    EXPECT_EQ(store->RankedPlayers(), static_cast<std::int64_t>(ranked.size()));
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        ASSERT_EQ(store->Rank(ranked[i]), static_cast<std::int64_t>(i) + 1) << ranked[i].progress.total;
        const auto page = store->Around(ranked[i], 3);
        // The page holds up to three players on each side and is cut at the ends of the board, not
        // shifted. The leader, i = 0, gets entries 0 to 3, four in all; i = 5 gets 2 to 8, seven
        // in all.
        const std::size_t from = i >= 3 ? i - 3 : 0;
        const std::size_t to = std::min(ranked.size(), i + 4);
        ASSERT_EQ(page.size(), to - from);
        for (std::size_t k = 0; k < page.size(); ++k) {
            EXPECT_EQ(page[k].id, ranked[from + k].id);
            EXPECT_EQ(page[k].rank, static_cast<std::int64_t>(from + k) + 1);
        }
    }
    const auto top = store->Top(10);
    ASSERT_EQ(top.size(), 10u);
    for (std::size_t k = 0; k < top.size(); ++k) EXPECT_EQ(top[k].id, ranked[k].id);

    // Eight reporters at once over HTTP, each raising its own players in turn: every last report is
    // kept and the buckets still count every ranked player.
    std::vector<Player> racers;
    // They sign up before the restart below and are still known after it, since the new server
    // uses the same database.
    for (int i = 0; i < 16; ++i) racers.push_back(SignUp());
    GamesServer::Settings settings = Defaults();
    settings.playerPerSecond = 100000;
    settings.playerBurst = 100000;
    settings.addressPerSecond = 100000;
    settings.addressBurst = 100000;
    StartServer(settings);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has a connection of its own, so the requests really do reach the server
            // side by side.
            httplib::Client own(server->Origin());
            for (int round = 1; round <= 20; ++round) {
                // Thread t reports for players t and t + 8, thread 3 for 3 and 11. No player has
                // two reporters, so its totals arrive in rising order and any refusal is a real
                // failure.
                for (int p = t; p < 16; p += 8) {
                    // Each round adds one spin and 1000 to the total: player 11 sends 1011, 2011
                    // and so on up to 20011.
                    const auto result = own.Post(
                        "/v1/players/" + racers[p].id + "/scores", As(racers[p]),
                        "{\"total\":" + std::to_string(round * 1000 + p) + ",\"spins\":" + std::to_string(round) + "}",
                        "application/json");
                    if (!result || result->status != 200) ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(store->FindPlayer(racers[p].id)->progress.total, 20'000 + p);
    EXPECT_EQ(store->RankedPlayers(), static_cast<std::int64_t>(ranked.size()) + 16);
    // Player 15 ends with 20015, the highest of the racers, so only the earlier players above that
    // total can stand before it.
    const auto above =
        std::count_if(ranked.begin(), ranked.end(), [](const PlayerRecord& p) { return p.progress.total > 20'015; });
    EXPECT_EQ(store->Rank(*store->FindPlayer(racers[15].id)), above + 1);
}

}  // namespace
