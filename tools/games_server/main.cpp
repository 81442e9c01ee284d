// zarnavo-games-server: the games service of the builds without a phone's games SDK (the desktop
// and the web page): players, the total-wins leaderboard and the achievements.
#include "games_server/games_server.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The defaults named here are set elsewhere: the port, the database and the origins in main, the
// rates in Settings. A change there needs one here.
constexpr const char* USAGE =
    "Usage: zarnavo-games-server [--database ADDRESS] [--host HOST] [--port N] [--allow-origin ORIGIN]...\n"
    "                            [--threads N] [--connections N] [--sqlite-sync full|normal] [--quiet]\n"
    "                            [--address-rate PER_SECOND BURST] [--player-rate PER_SECOND BURST]\n"
    "                            [--new-player-rate PER_MINUTE BURST]\n"
    "Serves the games service on http://HOST:N (default 127.0.0.1:8766; port 0 picks a free one).\n"
    "ADDRESS is sqlite:PATH (default sqlite:zarnavo-games.sqlite3, made when missing) or a\n"
    "PostgreSQL connection URI, postgresql://USER@HOST/DATABASE (a password is best kept in\n"
    "~/.pgpass or PGPASSWORD, never on the command line). The tables are made at the first start.\n"
    "SQLite syncs every commit to the disk (full); normal syncs at checkpoints only, many times\n"
    "faster, and a power cut may then lose the last reports (a crash of the server loses none).\n"
    "Web pages may read the answers from each ORIGIN (default: http://127.0.0.1:8080 and\n"
    "http://localhost:8080, the pages scripts/web.sh serves). Requests per second per address\n"
    "(default 50, bursts of 100) and per player (5, bursts of 20), and new players per minute per\n"
    "address (6, bursts of 10) are limited. Ctrl-C stops.\n";

// The number must fill the whole text, so "80x" and an empty text fail. "inf" and "nan" do parse,
// and it is the callers' range checks that turn them down.
bool ParseNumber(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

// Exits with 0 after help or a stop by signal, 1 when the database or the address cannot be
// opened, and 2 for a bad argument.
int main(int argc, char** argv)
{
    zarnavo::games::GamesServer::Settings settings;
    settings.port = 8766;
    std::string address = "sqlite:zarnavo-games.sqlite3";
    int connections = 8;
    bool isQuiet = false;
    bool isFullSync = true;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // How many arguments follow this one; the helpers below test it before they read args[i +
        // 1] or args[i + 2].
        const std::size_t left = args.size() - i - 1;
        double number = 0.0;
        double second = 0.0;
        // The range is tested before the cast, since casting a double that does not fit an int is
        // undefined. The last test wants a whole number: "8.5" fails, while "8e1" passes as 80.
        const auto count = [&](int low, int high) {
            return left >= 1 && ParseNumber(args[i + 1], number) && number >= low && number <= high &&
                   number == static_cast<int>(number);
        };
        // A burst under 1 could not pay for a single request, so it is refused here. Both values
        // stay in number and second for the branch that called.
        const auto rate = [&] {
            return left >= 2 && ParseNumber(args[i + 1], number) && ParseNumber(args[i + 2], second) && number > 0 &&
                   second >= 1 && number <= 1e9 && second <= 1e9;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--database" && left >= 1) {
            // Stepping i here skips the value, which the loop would otherwise take for an option.
            address = args[++i];
        } else if (arg == "--host" && left >= 1) {
            settings.host = args[++i];
        } else if (arg == "--port" && count(0, 65535)) {
            settings.port = static_cast<int>(number);
            ++i;
        } else if (arg == "--threads" && count(1, 256)) {
            settings.threads = static_cast<int>(number);
            ++i;
        } else if (arg == "--connections" && count(1, 256)) {
            connections = static_cast<int>(number);
            ++i;
        } else if (arg == "--allow-origin" && left >= 1) {
            settings.allowedOrigins.push_back(args[++i]);
        } else if (arg == "--sqlite-sync" && left >= 1 && (args[i + 1] == "full" || args[i + 1] == "normal")) {
            isFullSync = args[++i] == "full";
        } else if (arg == "--quiet") {
            isQuiet = true;
        } else if (arg == "--address-rate" && rate()) {
            settings.addressPerSecond = number;
            settings.addressBurst = second;
            i += 2;
        } else if (arg == "--player-rate" && rate()) {
            settings.playerPerSecond = number;
            settings.playerBurst = second;
            i += 2;
        } else if (arg == "--new-player-rate" && rate()) {
            settings.newPlayersPerMinute = number;
            settings.newPlayersBurst = second;
            i += 2;
        } else {
            // An option with a missing or unfit value fails its own condition and ends up here
            // too, so "--port 70000" is reported as a bad '--port'.
            std::fprintf(stderr, "zarnavo-games-server: bad argument '%s'\n%s", arg.c_str(), USAGE);
            return 2;
        }
    }
    // Filled in only when no origin was given: a single --allow-origin replaces both defaults.
    if (settings.allowedOrigins.empty()) settings.allowedOrigins = {"http://127.0.0.1:8080", "http://localhost:8080"};
    if (!isQuiet) {
        settings.log = [](std::string_view line) {
            // A string_view need not end in a zero, so its length is passed along. The flush makes
            // each line appear at once even when the output goes to a file or a pipe.
            std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
        };
    }

    // The signals are waited for here; the server's threads, made later, inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // sigwait needs the signals blocked. Left unblocked, Ctrl-C would end the process by default,
    // without the Stop below.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::unique_ptr<zarnavo::games::Database> database;
    try {
        database = zarnavo::games::Database::Open(address, connections, isFullSync);
        // The tables must be there before the first request, so this comes before the server
        // starts. It shares the try block with Open, and a failure of either ends the program with
        // the reason.
        zarnavo::games::GamesStore(*database).Migrate();
    } catch (const zarnavo::games::DatabaseError& error) {
        std::fprintf(stderr, "zarnavo-games-server: %s\n", error.what());
        return 1;
    }
    // The server keeps a reference to the store, and the store is made on the database. Declared
    // in this order, they are destroyed in reverse, so neither outlives what it uses.
    zarnavo::games::GamesStore store(*database);
    zarnavo::games::GamesServer server(settings, store);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "zarnavo-games-server: %s\n", error.c_str());
        return 1;
    }
    // Printed after Start because with port 0 the real port is known only once it is bound.
    std::printf("Serving the games service on %s, storing in %s\nSet games_server = %s in config/deployment.ini.\n",
                server.Origin().c_str(), std::string(database->Kind()).c_str(), server.Origin().c_str());
    std::fflush(stdout);
    int signal = 0;
    // The main thread sleeps here while the server's own threads answer requests, until one of the
    // two signals arrives.
    sigwait(&stop, &signal);
    server.Stop();
    return 0;
}
