#pragma once

#include "platform/clock.h"
#include "platform/completions.h"
#include "platform/deployment.h"
#include "platform/games_services.h"
#include "platform/http_request.h"
#include "platform/secure_prefs.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {
class Runtime;
class JsonValue;
}  // namespace zarnavo::platform

namespace zarnavo::platform::standin {

// The games service of zarnavo-games-server, for the builds without a phone's games SDK: a real
// leaderboard shared by every player and achievements kept on the server, behind the same interface
// as a phone's service. Its screens are drawn with the stand-in kit, without its "TEST MODE" badge:
// the scores are real.
//
// Signing in needs no password and asks nothing: the first sign-in makes a new player on the
// server, whose id and secret token are kept in the game's secure prefs (encrypted at rest, as the
// saved state is). A player with a token is signed in at once, even offline, as a phone's service
// remembers its account; a missing or damaged token means a new player, and so does a token the
// server no longer knows.
//
// Reports never wait: each is queued (in the prefs, so a report survives the program) and sent in
// order, oldest first, one at a time; a score waiting to be sent is replaced by a newer one, which
// holds all of it. While the server cannot be reached or asks to slow down, the queue waits and tries
// again after 1 s, then after waits doubling up to a minute. A report the server refuses is dropped,
// and the first refusal of a run is shown to the player, once, in plain words. A score report
// carries the spins played so far (the stored "SpinCount"), which the server's rule needs.
class ServerGames final : public GamesServices {
public:
    // The prefs keys the client keeps its player and its queue under.
    static constexpr std::string_view KEY_PLAYER = "GamesPlayer";
    static constexpr std::string_view KEY_TOKEN = "GamesToken";
    static constexpr std::string_view KEY_QUEUE = "GamesQueue";
    // At most this many reports wait; beyond it the oldest waiting unlock is dropped (the score
    // never needs more than one place).
    static constexpr std::size_t MAX_QUEUED = 32;
    static constexpr double FIRST_RETRY_SECONDS = 1.0;
    static constexpr double LAST_RETRY_SECONDS = 60.0;

    // The server is the deployment's games_server, an address such as "https://games.example".
    ServerGames(SecurePrefs& prefs, const DeploymentSettings& deployment, HttpSender& http);
    ~ServerGames() override;
    ServerGames(const ServerGames&) = delete;
    ServerGames& operator=(const ServerGames&) = delete;

    // The runtime whose frames deliver the answers and whose stand-in layer shows the screens.
    void Attach(Runtime& runtime);

    Pending<SignInStatus> SignIn(SignInInteractivity interactivity) override;
    bool IsSignedIn() const override { return _isSignedIn; }
    Pending<bool> ReportScore(std::int64_t score, std::string_view leaderboardId) override;
    Pending<bool> ReportProgress(std::string_view achievementId, double progress) override;
    void ShowLeaderboard(std::string_view leaderboardId) override;
    void ShowAchievements() override;

    // A report waiting to be sent: a total after a number of spins, or an achievement's unlock.
    struct Report {
        std::string achievement;  // empty for a score
        std::int64_t total = 0;
        std::int64_t spins = 0;
        bool operator==(const Report&) const = default;
    };
    const std::deque<Report>& Queue() const { return _queue; }
    // The player's name on the server, once it has said.
    const std::string& PlayerName() const { return _name; }

private:
    struct Credentials {
        std::string player;
        std::string token;
    };
    std::optional<Credentials> StoredCredentials() const;
    std::string Url(std::string_view path) const;
    HttpRequest Request(std::string_view method, std::string_view path, std::string body = {}) const;
    // Makes a new player on the server; every waiting sign-in hears how it went.
    void SignUp();
    // Drops a player the server does not know (any more) and makes a new one, who gets what is queued.
    void Forget();
    // Asks the server who the stored player is: their name, or that it does not know them.
    void Confirm();
    // Sends the oldest queued report unless one is on its way, the queue waits for a retry, or no
    // player is signed in.
    void Pump();
    void OnReportAnswer(const TextAnswer& answer);
    void RetryLater();
    void Enqueue(Report report);
    void SaveQueue();
    void LoadQueue();
    void ShowRefusal(std::string_view code);
    // Runs `work` on the answer in the completions phase that delivers it.
    void Then(const Pending<TextAnswer>& pending, std::function<void(const TextAnswer&)> work);
    void After(double seconds, std::function<void()> work);

    SecurePrefs& _prefs;
    const DeploymentSettings& _deployment;
    HttpSender& _http;
    Runtime* _runtime = nullptr;
    CompletionQueue::Poster _poster;

    bool _isSignedIn = false;
    std::string _name;
    bool _isSigningUp = false;
    std::vector<Resolver<SignInStatus>> _signIns;
    std::deque<Report> _queue;
    std::set<std::string, std::less<>> _unlocked;  // confirmed by the server in this run
    bool _isSending = false;
    bool _isWaiting = false;
    double _retrySeconds = FIRST_RETRY_SECONDS;
    bool _hasShownRefusal = false;
    bool _isOpeningScreen = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace zarnavo::platform::standin
