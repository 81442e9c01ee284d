#pragma once

#include "games_server/store.h"
#include "serving/serving_thread.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zarnavo::games {

// Token buckets by key (a player id, an address): each key may spend `burst` requests at once and
// earns `perSecond` back. The table forgets keys that have been full for a while, and holds at most
// `maxKeys`; when it is full of busy keys a new key is refused, so a flood of addresses cannot grow
// it without end. Thread-safe.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perSecond, double burst, std::size_t maxKeys = 100000);
    // Takes one request for `key` at `now`; false when the key has none left.
    bool Take(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0.0;
        Clock::time_point last{};
    };
    void Forget(Clock::time_point now);

    const double _perSecond;
    const double _burst;
    const std::size_t _maxKeys;
    std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
};

// The games server: players without passwords, the total-wins leaderboard and the achievements,
// over HTTP with JSON on versioned paths (the protocol is in the README). Every request is bounded:
// its size, the time it may take to arrive and to be answered, the rate per address and per player,
// and the texts it may carry. Only a hash of each token is kept, compared in constant time; no
// token, body or header is ever written to the log. Browsers' pages may read the answers only from
// the listed origins.
class GamesServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        int threads = 8;
        std::size_t maxBodyBytes = 4096;
        std::chrono::seconds readTimeout{5};
        std::chrono::seconds writeTimeout{5};
        // Requests per second, with the bursts allowed, per address and per signed-in player, and
        // new players per minute per address.
        double addressPerSecond = 50;
        double addressBurst = 100;
        double playerPerSecond = 5;
        double playerBurst = 20;
        double newPlayersPerMinute = 6;
        double newPlayersBurst = 10;
        std::vector<std::string> allowedOrigins{};
        // Where each request goes, with its status; never with a token, header or body. Empty: silent.
        std::function<void(std::string_view line)> log{};
    };

    GamesServer(Settings settings, GamesStore& store);
    ~GamesServer();
    GamesServer(const GamesServer&) = delete;
    GamesServer& operator=(const GamesServer&) = delete;

    // Binds the address and serves on threads of its own; false, with the reason, when it cannot.
    bool Start(std::string& error);
    void Stop();
    int Port() const { return _serving.Port(); }
    std::string Origin() const { return _serving.Origin(); }

    // The milliseconds since 1970 the server stamps records with (tests move it).
    std::function<std::int64_t()> now;

private:
    void Routes();

    const Settings _settings;
    GamesStore& _store;
    httplib::Server _server;
    RateLimiter _byAddress;
    RateLimiter _byPlayer;
    RateLimiter _newPlayers;
    // Last, so that it stops serving before the rest goes.
    serving::ServingThread _serving;
};

// Makes a new token and its hash as the store keeps it; the hash of a presented token; whether a
// presented token matches a kept hash, in time that does not depend on where they differ.
std::string NewToken();
std::string TokenHash(std::string_view token);
bool TokenMatches(std::string_view token, std::string_view keptHash);

}  // namespace zarnavo::games
