/*
 * Turns HTTP requests into calls on the store and writes the results back as JSON. A request first
 * pays the limiter of its address; routes under a player's id then check the bearer token, pay the
 * player's own limiter and, where they take a body, parse it before the store is asked for
 * anything more. Refusals carry a JSON error and code, and an exception from a handler becomes a
 * 503. The constructor installs the handlers, so they are in place before Start opens the port.
 * Pool threads run them side by side, sharing the store and the three limiters, which lock for
 * themselves.
 */
#include "games_server/games_server.h"

#include "platform/clock.h"
#include "platform/json.h"
#include "platform/json_value.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zarnavo::games {

namespace {

constexpr const char* JSON = "application/json; charset=utf-8";
// How many players the leaderboard's top list and the page around a player may ask for.
constexpr int TOP_COUNT = 10;
// The refusal texts in Routes spell out the limits 100 and 10 as words, so they have to be changed
// together with these constants.
constexpr int MAX_TOP_COUNT = 100;
constexpr int DEFAULT_AROUND = 2;
constexpr int MAX_AROUND = 10;
// How long a full token bucket is kept before it is forgotten.
constexpr auto FORGET_AFTER = std::chrono::minutes(2);

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    // Two hex digits for a byte: 32 bytes give 64 characters. sodium_bin2hex also writes a closing
    // zero, which lands on the string's own terminator, hence the size + 1 passed as room.
    std::string hex(size * 2, '0');
    sodium_bin2hex(hex.data(), hex.size() + 1, bytes, size);
    return hex;
}

std::string RandomHex(std::size_t bytes)
{
    // The bytes come from libsodium's cryptographic generator, since both ids and tokens are made
    // here and a token must not be guessable. The text is twice as long as the count asked for, so
    // callers pass half the length they want.
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    return Hex(random.data(), random.size());
}

std::string IsoTime(std::int64_t milliseconds)
{
    // Whole seconds only: the division drops the milliseconds, so 1999 becomes second 1.
    return platform::IsoUtcText(platform::UtcTime(std::chrono::seconds(milliseconds / 1000)));
}

void Answer(httplib::Response& response, int status, const std::string& json)
{
    response.status = status;
    response.set_content(json, JSON);
}

void Refuse(httplib::Response& response, int status, std::string_view code, std::string_view why)
{
    // JsonString supplies the quotes as well as the escaping, so none are written around the two
    // values. Parser messages may therefore be passed on as they come.
    Answer(response, status,
           "{\"error\":" + platform::JsonString(why) + ",\"code\":" + platform::JsonString(code) + "}");
}

// The id is compared but not written, so a board shows others by rank, name and total alone. The
// "me" key appears on the asking player's entry and is left out of the rest, not set to false.
std::string EntryJson(const BoardEntry& entry, std::string_view me)
{
    std::string json = "{\"rank\":" + std::to_string(entry.rank) + ",\"name\":" + platform::JsonString(entry.name) +
                       ",\"total\":" + std::to_string(entry.total);
    if (entry.id == me) json += ",\"me\":true";
    return json + "}";
}

std::string EntriesJson(const std::vector<BoardEntry>& entries, std::string_view me)
{
    std::string json = "[";
    // The opening bracket is one character, so a longer text means an entry is already there and a
    // comma is due. An empty list gives "[]".
    for (const BoardEntry& entry : entries) json += (json.size() > 1 ? "," : "") + EntryJson(entry, me);
    return json + "]";
}

// A count from the query, within [low, high]; the fallback when it is absent, nothing when it is
// there but not such a number.
std::optional<int> CountParameter(const httplib::Request& request, const char* key, int fallback, int low, int high)
{
    if (!request.has_param(key)) return fallback;
    const std::string text = request.get_param_value(key);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "5x" stops at the x, an empty text has no digits, "+5"
    // has a sign from_chars does not take, and a number too large for an int sets the error. Each
    // of these gives nothing, not the fallback.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

std::string NewToken()
{
    // Each random byte makes two hex digits, so half of TOKEN_LENGTH bytes fill a token.
    return RandomHex(TOKEN_LENGTH / 2);
}

std::string TokenHash(std::string_view token)
{
    unsigned char hash[crypto_generichash_BYTES];
    // BLAKE2b without a key or a salt: the same token has to give the same hash on each request,
    // as the kept hash is matched by comparing texts. Changing the key or the size would make the
    // hashes already stored match nothing.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return Hex(hash, sizeof hash);
}

bool TokenMatches(std::string_view token, std::string_view keptHash)
{
    const std::string presented = TokenHash(token);
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must be equal
    // first. An empty kept hash fails here, after the presented token has been hashed, which is
    // how the player check spends the same hashing on an unknown id.
    return keptHash.size() == presented.size() &&
           sodium_memcmp(presented.data(), keptHash.data(), presented.size()) == 0;
}

// A burst below 1 is raised to 1: a bucket that could never hold a whole token would refuse its
// key for good.
RateLimiter::RateLimiter(double perSecond, double burst, std::size_t maxKeys)
    : _perSecond(perSecond), _burst(std::max(burst, 1.0)), _maxKeys(maxKeys)
{}

bool RateLimiter::Take(const std::string& key, Clock::time_point now)
{
    const std::lock_guard lock(_mutex);
    auto found = _buckets.find(key);
    if (found == _buckets.end()) {
        // The sweep walks the whole table under the lock, so it runs only when a new key finds no
        // room. If it frees nothing, the new key is refused while the keys already in the table go
        // on as before.
        if (_buckets.size() >= _maxKeys) Forget(now);
        if (_buckets.size() >= _maxKeys) return false;
        // A new key starts with its full burst and pays for this first request below like the
        // others.
        found = _buckets.emplace(key, Bucket{_burst, now}).first;
    }
    Bucket& bucket = found->second;
    const double seconds = std::chrono::duration<double>(now - bucket.last).count();
    // Earned tokens are worked out when a request comes, so no timer is needed. At 5 per second,
    // 0.1 seconds add 0.5 tokens, and the cap at the burst stops a long idle time from being saved
    // up.
    if (seconds > 0) bucket.tokens = std::min(_burst, bucket.tokens + seconds * _perSecond);
    // Never moves back: threads may read the clock in one order and get the lock in another, and
    // an older time stored here would let the same seconds be earned twice. A refused request
    // moves it too, but loses nothing, as fractions stay in the bucket.
    bucket.last = std::max(bucket.last, now);
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

// Drops the keys that would be full again by now and have been idle for a while: they would start
// full anyway.
void RateLimiter::Forget(Clock::time_point now)
{
    // Runs under the lock Take already holds; locking again here would deadlock. The idle time
    // alone is not enough: at 1 token a minute with a burst of 10, an empty bucket needs ten
    // minutes to fill, and dropping it after two would hand the key a fresh burst early.
    std::erase_if(_buckets, [&](const auto& entry) {
        const double seconds = std::chrono::duration<double>(now - entry.second.last).count();
        return now - entry.second.last > FORGET_AFTER && entry.second.tokens + seconds * _perSecond >= _burst;
    });
}

// The limiters read _settings, not the parameter, which has been moved from by then. This works
// because _settings is declared before them and so is built first. The rate per minute is divided
// by 60: 6 a minute is 0.1 tokens a second, one every ten seconds.
GamesServer::GamesServer(Settings settings, GamesStore& store)
    : _settings(std::move(settings)),
      _store(store),
      _byAddress(_settings.addressPerSecond, _settings.addressBurst),
      _byPlayer(_settings.playerPerSecond, _settings.playerBurst),
      _newPlayers(_settings.newPlayersPerMinute / 60.0, _settings.newPlayersBurst)
{
    // Gives 0 the first time and 1 when already done; only a negative result is a failure. Without
    // it there is no sound source for tokens, so the process ends.
    if (sodium_init() < 0) std::abort();
    // A replaceable function, so that tests can set the time stamped on records. The limiters do
    // not use it; they run on the steady clock.
    now = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    // At least one thread, since a pool of none would take connections and answer nothing. httplib
    // owns the pool the factory returns and deletes it.
    const int threads = std::max(_settings.threads, 1);
    _server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // httplib answers a longer body with 413 itself, and the error handler in Routes gives that
    // answer its JSON.
    _server.set_payload_max_length(_settings.maxBodyBytes);
    _server.set_read_timeout(_settings.readTimeout);
    _server.set_write_timeout(_settings.writeTimeout);
    // A kept connection occupies a pool thread while it waits for its next request, so an idle one
    // is let go after five seconds.
    _server.set_keep_alive_timeout(5);
    _server.set_keep_alive_max_count(1000);
    // An answer goes out as its headers and its body: without this each would wait on the other
    // end's delayed acknowledgement.
    _server.set_tcp_nodelay(true);
    Routes();
}

GamesServer::~GamesServer()
{
    // Also runs after main's own Stop and after a Start that failed, so stopping must work when
    // nothing is being served.
    Stop();
}

bool GamesServer::Start(std::string& error)
{
    return _serving.Start(_server, _settings.host, _settings.port, error);
}

void GamesServer::Stop()
{
    _serving.Stop();
}

void GamesServer::Routes()
{
    // Cross-origin reads for the listed pages only; a preflight is answered for them alone.
    _server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        serving::AllowListedOrigin(request, response, _settings.allowedOrigins);
        // Answers hold a token once and ranks that change, so no cache is to keep them. Being set
        // after routing, the header is on refusals too.
        response.set_header("Cache-Control", "no-store");
    });
    _server.Options(R"(/v1/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!serving::IsListedOrigin(request, _settings.allowedOrigins)) {
            // The body is left empty, so the error handler below fills in the "bad_request"
            // refusal.
            response.status = 403;
            return;
        }
        response.status = 204;
        response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT");
        // Authorization has to be listed, or a browser would not send a page's bearer token to
        // another origin.
        response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.set_header("Access-Control-Max-Age", "600");
    });
    // Every request of an address counts against its rate first, before anything is looked up.
    _server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Unhandled lets the routing go on; Handled ends the request with the refusal. Health
        // checks and preflights pay here as well.
        if (_byAddress.Take(request.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
        response.set_header("Retry-After", "1");
        Refuse(response, 429, "rate_limited", "too many requests from this address");
        return httplib::Server::HandlerResponse::Handled;
    });
    _server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // httplib calls this for every status of 400 or more, including the refusals the routes
        // wrote themselves. Those already have a body and must keep their own code.
        if (!response.body.empty()) return;
        if (response.status == 413) {
            Refuse(response, 413, "too_large", "the request is too large");
        } else if (response.status == 404) {
            // Also reached when the path exists but not for the method used.
            Refuse(response, 404, "not_found", "no such address");
        } else {
            Refuse(response, response.status, "bad_request", "the request cannot be served");
        }
    });
    // Handlers let the store's exceptions through, and they end here. The client gets a fixed
    // text, so the message of a database error stays inside the server.
    _server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        Refuse(response, 503, "unavailable", "the service cannot answer now; try again later");
    });
    if (_settings.log) {
        _server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
            _settings.log(request.method + " " + request.path + " -> " + std::to_string(response.status));
        });
    }

    // The body as a JSON object, or a refusal.
    const auto body = [](const httplib::Request& request,
                         httplib::Response& response) -> std::optional<platform::JsonValue> {
        std::string why;
        // An empty body counts as an empty object, so a new player can be asked for without
        // sending one. Routes that need a field then refuse it as missing.
        auto json =
            platform::ParseJson(request.body.empty() ? std::string_view("{}") : std::string_view(request.body), &why);
        if (!json || !json->IsObject()) {
            Refuse(response, 400, "bad_json",
                   json ? "the body is to be a JSON object" : "the body is not JSON: " + why);
            return std::nullopt;
        }
        return json;
    };
    // The player of the path, when the request carries their token and may go on; else a refusal.
    const auto player = [this](const httplib::Request& request,
                               httplib::Response& response) -> std::optional<PlayerRecord> {
        // The first group of the route's pattern, so each route that calls this must capture the
        // id first.
        const std::string id = request.matches[1];
        const std::string header = request.get_header_value("Authorization");
        constexpr std::string_view BEARER = "Bearer ";
        // A view into header, which must stay alive as long as the token is used. Another scheme
        // or no header leaves the token empty.
        const std::string_view token = std::string_view(header).starts_with(BEARER)
                                           ? std::string_view(header).substr(BEARER.size())
                                           : std::string_view{};
        std::optional<PlayerRecord> found;
        // Texts that do not have the form of an id and a token are not worth a database read.
        if (IsPlayerId(id) && IsToken(token)) found = _store.FindPlayer(id);
        // An unknown player costs the same hash as a known one.
        if (!TokenMatches(token, found ? std::string_view(found->tokenHash) : std::string_view{}) || !found) {
            response.set_header("WWW-Authenticate", "Bearer");
            // One answer for both cases, so the caller cannot learn from it whether the id exists.
            Refuse(response, 401, "unauthorized", "unknown player or wrong token");
            return std::nullopt;
        }
        // Paid only after the token has matched; otherwise anyone who knew an id could use up that
        // player's requests.
        if (!_byPlayer.Take(found->id)) {
            response.set_header("Retry-After", "1");
            Refuse(response, 429, "rate_limited", "too many requests for this player");
            return std::nullopt;
        }
        return found;
    };
    // Gives the fields without braces, so that a route can put its own beside them. The rank is
    // asked of the store for the record passed in, so a stale record would give a stale total and
    // rank.
    const auto standing = [this](const PlayerRecord& record) {
        const std::int64_t rank = _store.Rank(record);
        return "\"player\":" + platform::JsonString(record.id) + ",\"name\":" + platform::JsonString(record.name) +
               ",\"total\":" + std::to_string(record.progress.total) +
               ",\"spins\":" + std::to_string(record.progress.spins) + ",\"rank\":" + std::to_string(rank);
    };

    _server.Get("/v1/health", [this](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, "{\"status\":\"ok\",\"players\":" + std::to_string(_store.RankedPlayers()) + "}");
    });

    // A new player: an id, a token shown this once, and a name (given, or "Player NNNN").
    _server.Post("/v1/players", [this, body](const httplib::Request& request, httplib::Response& response) {
        const auto json = body(request, response);
        if (!json) return;
        std::string name;
        if (const platform::JsonValue* given = json->Find("name")) {
            const auto text = given->Text();
            const auto problem = text ? NameProblem(*text) : std::optional<std::string>("A name must be a text.");
            if (problem) return Refuse(response, 400, "bad_name", *problem);
            name = *text;
        } else {
            // Draws 0 to 8999 and adds 1000, so the number has four digits, 1000 to 9999. Two
            // players may get the same one; the id tells them apart.
            name = "Player " + std::to_string(1000 + randombytes_uniform(9000));
        }
        // Taken after the name has been checked, so a mistyped name does not cost one of the
        // address's few new players.
        if (!_newPlayers.Take(request.remote_addr)) {
            response.set_header("Retry-After", "10");
            return Refuse(response, 429, "rate_limited", "too many new players from this address");
        }
        const std::string token = NewToken();
        // The store is given the hash alone. The plain token leaves in the answer below and cannot
        // be read back later.
        PlayerRecord record{RandomHex(PLAYER_ID_LENGTH / 2), TokenHash(token), name, {}, 0};
        if (!_store.AddPlayer(record, now())) return Refuse(response, 503, "unavailable", "try again");
        Answer(response, 201,
               "{\"player\":" + platform::JsonString(record.id) + ",\"token\":" + platform::JsonString(token) +
                   ",\"name\":" + platform::JsonString(name) + "}");
    });

    _server.Get(R"(/v1/players/([^/]+))",
                [player, standing](const httplib::Request& request, httplib::Response& response) {
                    const auto record = player(request, response);
                    // When there is no record, the player helper has already written the refusal,
                    // so the handler just returns.
                    if (record) Answer(response, 200, "{" + standing(*record) + "}");
                });

    _server.Put(R"(/v1/players/([^/]+)/name)", [this, player, body](const httplib::Request& request,
                                                                    httplib::Response& response) {
        const auto record = player(request, response);
        if (!record) return;
        const auto json = body(request, response);
        if (!json) return;
        const auto name = json->TextAt("name");
        const auto problem = name ? NameProblem(*name) : std::optional<std::string>("A name must be a text.");
        if (problem) return Refuse(response, 400, "bad_name", *problem);
        _store.Rename(record->id, *name);
        Answer(response, 200, "{\"name\":" + platform::JsonString(*name) + "}");
    });

    // A report of the total wins after a number of spins, judged by the leaderboard's rule.
    _server.Post(R"(/v1/players/([^/]+)/scores)", [this, player, body, standing](const httplib::Request& request,
                                                                                 httplib::Response& response) {
        const auto record = player(request, response);
        if (!record) return;
        const auto json = body(request, response);
        if (!json) return;
        const auto board = json->TextAt("leaderboard");
        const auto total = json->IntegerAt("total");
        const auto spins = json->IntegerAt("spins");
        // The leaderboard may be left out, as there is one board; a name that is given must be
        // that board's.
        if (board && *board != LEADERBOARD_TOTAL_WINS)
            return Refuse(response, 404, "unknown_leaderboard", "no such leaderboard");
        // This tests whether the numbers are there, not their value, so a total of 0 passes on to
        // the store's rule.
        if (!total || !spins) return Refuse(response, 400, "bad_report", "a report needs a whole total and spins");
        Progress held;
        const Verdict verdict = _store.Report(record->id, {*total, *spins}, now(), held);
        // Same is a success too: a client that lost the answer can send its report again and get
        // 200 with the status "same".
        if (verdict != Verdict::Taken && verdict != Verdict::Same) {
            // Indexed by the verdict's number, so the order must follow the enum's, and a new
            // verdict needs an entry here or the index runs past the end.
            constexpr std::array<std::string_view, 6> CODES{"", "", "negative", "spins_back", "shrinks", "too_large"};
            return Answer(response, 409,
                          "{\"error\":" + platform::JsonString(VerdictReason(verdict)) + ",\"code\":\"" +
                              std::string(CODES[static_cast<std::size_t>(verdict)]) + "\",\"total\":" +
                              std::to_string(held.total) + ",\"spins\":" + std::to_string(held.spins) + "}");
        }
        // Read again because the record from the token check is from before the report and would
        // give the old total and rank.
        const auto updated = _store.FindPlayer(record->id);
        if (!updated) return Refuse(response, 503, "unavailable", "try again");
        Answer(response, 200,
               "{\"status\":\"" + std::string(verdict == Verdict::Taken ? "taken" : "same") + "\"," +
                   standing(*updated) + "}");
    });

    _server.Post(R"(/v1/players/([^/]+)/achievements)",
                 [this, player, body](const httplib::Request& request, httplib::Response& response) {
                     const auto record = player(request, response);
                     if (!record) return;
                     const auto json = body(request, response);
                     if (!json) return;
                     const auto achievement = json->TextAt("achievement");
                     if (!achievement || !IsAchievement(*achievement)) {
                         return Refuse(response, 404, "unknown_achievement", "no such achievement");
                     }
                     std::int64_t unlockedAt = 0;
                     // The time answered is the one the store hands back through unlockedAt, not
                     // necessarily now. A repeated unlock gives 200 with "new" false instead of an
                     // error, so clients may resend.
                     const bool isNew = _store.UnlockAchievement(record->id, *achievement, now(), unlockedAt);
                     Answer(response, isNew ? 201 : 200,
                            "{\"achievement\":" + platform::JsonString(*achievement) + ",\"unlocked_at\":\"" +
                                IsoTime(unlockedAt) + "\",\"new\":" + (isNew ? "true" : "false") + "}");
                 });

    _server.Get(R"(/v1/players/([^/]+)/achievements)", [this, player](const httplib::Request& request,
                                                                      httplib::Response& response) {
        const auto record = player(request, response);
        if (!record) return;
        std::string json = "{\"achievements\":[";
        // A flag is needed here because the text already has its opening before the first entry,
        // so its length does not tell whether a comma is due.
        bool first = true;
        for (const Unlock& unlock : _store.Achievements(record->id)) {
            json += std::string(first ? "" : ",") + "{\"achievement\":" + platform::JsonString(unlock.achievement) +
                    ",\"unlocked_at\":\"" + IsoTime(unlock.unlockedAt) + "\"}";
            first = false;
        }
        Answer(response, 200, json + "]}");
    });

    // What the game's leaderboard screen shows: the top ten, and the player with those around them.
    _server.Get(R"(/v1/players/([^/]+)/leaderboard)", [this, player](const httplib::Request& request,
                                                                     httplib::Response& response) {
        // Checked before the player, so a bad query costs neither a database read nor one of the
        // player's requests.
        const auto around = CountParameter(request, "around", DEFAULT_AROUND, 0, MAX_AROUND);
        if (!around) return Refuse(response, 400, "bad_query", "around is to be 0 to 10");
        const auto record = player(request, response);
        if (!record) return;
        const auto page = _store.Around(*record, *around);
        // The rank comes from the page itself, so it agrees with the "around" list in the same
        // answer. A player who is not on the page gets 0.
        const auto me = std::find_if(page.begin(), page.end(), [&](const BoardEntry& e) { return e.id == record->id; });
        Answer(response, 200,
               "{\"leaderboard\":\"" + std::string(LEADERBOARD_TOTAL_WINS) +
                   "\",\"players\":" + std::to_string(_store.RankedPlayers()) + ",\"rank\":" +
                   std::to_string(me != page.end() ? me->rank : 0) + ",\"name\":" + platform::JsonString(record->name) +
                   ",\"total\":" + std::to_string(record->progress.total) +
                   ",\"top\":" + EntriesJson(_store.Top(TOP_COUNT), record->id) +
                   ",\"around\":" + EntriesJson(page, record->id) + "}");
    });

    // The public board: the top players, by name only.
    _server.Get("/v1/leaderboard", [this](const httplib::Request& request, httplib::Response& response) {
        const auto top = CountParameter(request, "top", TOP_COUNT, 1, MAX_TOP_COUNT);
        if (!top) return Refuse(response, 400, "bad_query", "top is to be 1 to 100");
        Answer(response, 200,
               "{\"leaderboard\":\"" + std::string(LEADERBOARD_TOTAL_WINS) + "\",\"players\":" +
                   std::to_string(_store.RankedPlayers()) + ",\"top\":" + EntriesJson(_store.Top(*top), {}) + "}");
    });
}

}  // namespace zarnavo::games
