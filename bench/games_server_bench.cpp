// The games server under load, over loopback, on SQLite or on a throwaway PostgreSQL cluster:
//   reports   PLAYERS players (default 10,000) each report their total REPORTS times (default 5)
//             from THREADS client threads (default 8), each on a connection of its own: reports per
//             second and the p50 / p99 latency of one report.
//   board     a board of BOARD players (default 1,000,000) is stored, then PAGES requests (default
//             2,000) ask for the leaderboard page around a random player: p50 / p99 latency.
// With --sqlite-sync-normal SQLite syncs at checkpoints only (the server's --sqlite-sync normal).
// The PostgreSQL cluster runs without fsync unless ZARNAVO_PG_FSYNC=1.
// Usage: games_server_bench [--postgres] [--sqlite-sync-normal] [--players N] [--reports N] [--threads N] [--board N]
// [--pages N]
#include "games_server/games_server.h"
#include "games_server/test_cluster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zarnavo::games;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One token for every player of the benchmark, so that any of them can be asked for.
const std::string TOKEN(64, '7');

struct Options {
    bool isPostgres = false;
    bool isFullSync = true;
    int players = 10000;
    int reports = 5;
    int threads = 8;
    int board = 1000000;
    int pages = 2000;
};

double Percentile(std::vector<double>& values, double share)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

std::string PlayerId(std::int64_t n)
{
    char id[33];
    std::snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(n));
    return id;
}

GamesServer::Settings Unlimited()
{
    GamesServer::Settings settings;
    settings.addressPerSecond = settings.addressBurst = 1e9;
    settings.playerPerSecond = settings.playerBurst = 1e9;
    settings.newPlayersPerMinute = settings.newPlayersBurst = 1e9;
    return settings;
}

// Stores `count` players with totals spread over many orders of magnitude (and the score buckets
// that count them), in one statement on the database itself.
void FillBoard(Database& database, int count, bool isPostgres)
{
    auto connection = database.Borrow();
    const std::string hash = TokenHash(TOKEN);
    connection->BeginWrite();
    const std::array<SqlValue, 2> values{hash, std::int64_t{count}};
    if (isPostgres) {
        connection->Run(
            "INSERT INTO players (id, token_hash, name, total, spins, reached_at, created_at) "
            "SELECT lpad(to_hex(g), 32, '0'), ?, 'Player ' || g, t, t / 80000 + 1, g, g FROM "
            "(SELECT g, ((random() * 9.0e18)::bigint >> (24 + floor(random() * 32)::int)) AS t "
            "FROM generate_series(1, ?) AS g) AS s",
            values);
    } else {
        connection->Run(
            "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < ?2) "
            "INSERT INTO players (id, token_hash, name, total, spins, reached_at, created_at) "
            "SELECT printf('%032x', g), ?1, 'Player ' || g, t, t / 80000 + 1, g, g FROM "
            "(SELECT g, ((random() & 9223372036854775807) >> (24 + (random() & 31))) AS t FROM n)",
            values);
    }
    std::map<std::int64_t, std::int64_t> buckets;
    for (const auto& row : connection->Run("SELECT total FROM players WHERE total > 0")) {
        ++buckets[GamesStore::Bucket(std::stoll(row[0]))];
    }
    for (const auto& [bucket, players] : buckets) {
        const std::array<SqlValue, 2> entry{bucket, players};
        connection->Run("INSERT INTO score_buckets (bucket, players) VALUES (?, ?)", entry);
    }
    connection->Commit();
    connection->Run("ANALYZE");
}

// A fresh database of the chosen kind, with its tables.
struct Backend {
    explicit Backend(const Options& options)
    {
        if (options.isPostgres) {
            std::string why;
            cluster = TestCluster::Start(why);
            if (!cluster) {
                std::fprintf(stderr, "games_server_bench: no PostgreSQL: %s\n", why.c_str());
                std::exit(1);
            }
            address = cluster->NewDatabase();
        } else {
            std::string pattern = (fs::temp_directory_path() / "zarnavo-bench-XXXXXX").string();
            folder = ::mkdtemp(pattern.data());
            address = "sqlite:" + (folder / "games.sqlite3").string();
        }
        database = Database::Open(address, options.threads, options.isFullSync);
        store = std::make_unique<GamesStore>(*database);
        store->Migrate();
    }
    ~Backend()
    {
        store.reset();
        database.reset();
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    std::unique_ptr<TestCluster> cluster;
    fs::path folder;
    std::string address;
    std::unique_ptr<Database> database;
    std::unique_ptr<GamesStore> store;
};

// Runs `requests` over `threads` connections; each request is `send(client, index)` and answers 200
// to count. Prints the rate and the latencies.
template <class Send>
void Load(const char* what, const std::string& origin, int threads, int requests, Send send)
{
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            httplib::Client client(origin);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int i; (i = next++) < requests;) {
                const auto began = Clock::now();
                const int status = send(client, i);
                latencies[static_cast<std::size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - began).count());
                if (status != 200) ++failed;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& own : latencies) all.insert(all.end(), own.begin(), own.end());
    std::printf("%s: %d requests in %.2f s, %.0f a second, p50 %.2f ms, p99 %.2f ms, %d not 200\n", what, requests,
                seconds, requests / seconds, Percentile(all, 0.5), Percentile(all, 0.99), failed.load());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = [&] { return i + 1 < argc ? std::max(1, std::atoi(argv[++i])) : 1; };
        if (arg == "--postgres") {
            options.isPostgres = true;
        } else if (arg == "--sqlite-sync-normal") {
            options.isFullSync = false;
        } else if (arg == "--players") {
            options.players = number();
        } else if (arg == "--reports") {
            options.reports = number();
        } else if (arg == "--threads") {
            options.threads = number();
        } else if (arg == "--board") {
            options.board = number();
        } else if (arg == "--pages") {
            options.pages = number();
        } else {
            std::fprintf(stderr,
                         "Usage: games_server_bench [--postgres] [--sqlite-sync-normal] [--players N] [--reports N] "
                         "[--threads N] "
                         "[--board N] [--pages N]\n");
            return 2;
        }
    }
    const char* kind = options.isPostgres ? "postgresql" : options.isFullSync ? "sqlite" : "sqlite (sync normal)";

    {
        Backend backend(options);
        GamesServer server(Unlimited(), *backend.store);
        std::string error;
        if (!server.Start(error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        for (int p = 0; p < options.players; ++p) {
            backend.store->AddPlayer({PlayerId(p + 1), TokenHash(TOKEN), "Player " + std::to_string(p + 1), {}, 0}, 0);
        }
        // Report r of every player comes after report r - 1 of every player: player p's r-th report
        // is request r * players + p, and the threads take requests in order.
        const httplib::Headers headers{{"Authorization", "Bearer " + TOKEN}};
        const std::string what = std::string(kind) + ", " + std::to_string(options.players) + " players reporting";
        Load(what.c_str(), server.Origin(), options.threads, options.players * options.reports,
             [&](httplib::Client& client, int i) {
                 const int player = i % options.players + 1;
                 const int round = i / options.players + 1;
                 const auto result = client.Post("/v1/players/" + PlayerId(player) + "/scores", headers,
                                                 "{\"total\":" + std::to_string(round * 1000 + player % 997) +
                                                     ",\"spins\":" + std::to_string(round * 10) + "}",
                                                 "application/json");
                 return result ? result->status : 0;
             });
        std::int64_t kept = 0;
        for (int p = 0; p < options.players; ++p) {
            kept +=
                backend.store->FindPlayer(PlayerId(p + 1))->progress.total == options.reports * 1000 + (p + 1) % 997;
        }
        std::printf("%s: %lld of %d players hold their last report, %lld ranked\n", kind, static_cast<long long>(kept),
                    options.players, static_cast<long long>(backend.store->RankedPlayers()));
    }

    {
        Backend backend(options);
        const auto filling = Clock::now();
        FillBoard(*backend.database, options.board, options.isPostgres);
        std::printf("%s: stored %lld ranked players in %.1f s\n", kind,
                    static_cast<long long>(backend.store->RankedPlayers()),
                    std::chrono::duration<double>(Clock::now() - filling).count());
        GamesServer server(Unlimited(), *backend.store);
        std::string error;
        if (!server.Start(error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        std::mt19937 random(5);
        std::vector<int> asked(static_cast<std::size_t>(options.pages));
        for (int& player : asked) player = static_cast<int>(random() % static_cast<unsigned>(options.board)) + 1;
        const httplib::Headers headers{{"Authorization", "Bearer " + TOKEN}};
        const std::string what = std::string(kind) + ", page around a player of " + std::to_string(options.board);
        Load(what.c_str(), server.Origin(), 1, options.pages, [&](httplib::Client& client, int i) {
            const auto result = client.Get(
                "/v1/players/" + PlayerId(asked[static_cast<std::size_t>(i)]) + "/leaderboard?around=2", headers);
            return result ? result->status : 0;
        });
    }
    return 0;
}
