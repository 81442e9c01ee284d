/*
 * Talks to a games server over HTTP and JSON: it makes or recalls a player, sends that player's
 * scores and unlocks, and draws the leaderboard and achievements. Attach comes first, since it
 * supplies the runtime that delivers answers and loads the stored queue; SignIn then opens the way
 * for Pump. A report runs through Enqueue, Pump and OnReportAnswer, which removes it, keeps it for
 * RetryLater, or calls Forget to get a new player. The flags for signing up, sending, waiting and
 * opening a screen keep each of these to one at a time.
 */
#include "platform/standin/server_games.h"

#include "platform/json.h"
#include "platform/json_value.h"
#include "platform/runtime.h"
#include "platform/standin/games_text.h"
#include "platform/standin/standin_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// Read here to go with a score report; this client does not write it.
constexpr std::string_view KEY_SPIN_COUNT = "SpinCount";
// The progress at which an achievement counts as unlocked: 100.0 queues an unlock, 99.9 does not.
constexpr double UNLOCKED = 100.0;
// How many players the leaderboard screen lists on either side of the player below the top ten.
constexpr int AROUND = 2;

bool IsLowerHex(std::string_view text, std::size_t length)
{
    // The length must match exactly and capitals are refused, so "AB" fails for length 2 while
    // "ab" passes.
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// An id the queue can keep on a line of its own: one short word.
bool IsPlainId(std::string_view id)
{
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// A shown text from the server: at most `limit` bytes, without control characters.
std::string Printable(std::string_view text, std::size_t limit = 96)
{
    // The limit is applied before the control characters are dropped, so the result can be shorter
    // than the limit even for a long text. The cast to unsigned char keeps the bytes of UTF-8
    // letters, which are negative where char is signed and would otherwise compare below the
    // space.
    std::string shown;
    for (const char c : text.substr(0, limit)) {
        if (static_cast<unsigned char>(c) >= ' ' && c != '\x7f') shown += c;
    }
    return shown;
}

// What a refusal of the leaderboard means, for the player.
std::string RefusalWords(std::string_view code)
{
    // These two codes get the longer explanation; any other code, an empty one included, gets the
    // general sentence below.
    if (code == "shrinks" || code == "spins_back") {
        return "The leaderboard already holds higher total wins for you than this game has now (perhaps an "
               "earlier copy of your saved game came back). Your rank stays as it is, and your wins count again "
               "once you pass it.";
    }
    return "The leaderboard did not take your latest total wins. Your game and your credits are not affected.";
}

// One line of a board page: "2. Ann  1,500", the player's own marked.
std::string EntryLine(const JsonValue& entry)
{
    // Missing fields do not lose the line: rank and total fall back to 0 and the name to "?". The
    // mark for the player's own line needs "me" to be present and true.
    const std::int64_t rank = entry.IntegerAt("rank").value_or(0);
    std::string line = std::to_string(rank) + ". " + Printable(entry.TextAt("name").value_or("?")) + "  " +
                       Grouped(entry.IntegerAt("total").value_or(0));
    const JsonValue* me = entry.Find("me");
    if (me != nullptr && me->Bool() == true) line += "  (you)";
    return line;
}

}  // namespace

ServerGames::ServerGames(SecurePrefs& prefs, const DeploymentSettings& deployment, HttpSender& http)
    : _prefs(prefs), _deployment(deployment), _http(http)
{}

ServerGames::~ServerGames() = default;

void ServerGames::Attach(Runtime& runtime)
{
    // Needed before any sign-in or report: the pendings are made with _poster, and Then and After
    // drop their work while _runtime is null.
    _runtime = &runtime;
    _poster = runtime.Completions().GetPoster();
    LoadQueue();
}

std::optional<ServerGames::Credentials> ServerGames::StoredCredentials() const
{
    // Both values must have the right form or neither is used, so a damaged token counts as no
    // player and SignIn makes a new one. As the player is plain hex, it can go into a URL path
    // without escaping, and the token into a header.
    Credentials credentials{_prefs.GetString(KEY_PLAYER, ""), _prefs.GetString(KEY_TOKEN, "")};
    if (!IsLowerHex(credentials.player, 32) || !IsLowerHex(credentials.token, 64)) return std::nullopt;
    return credentials;
}

std::string ServerGames::Url(std::string_view path) const
{
    std::string base = _deployment.gamesServer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

HttpRequest ServerGames::Request(std::string_view method, std::string_view path, std::string body) const
{
    HttpRequest request;
    request.method = std::string(method);
    request.url = Url(path);
    request.body = std::move(body);
    // A request without a body, such as the GETs of the screens, carries no content type. The
    // token is read from the prefs for each request, so one built after a new sign-up uses the new
    // player's token.
    if (!request.body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    if (const auto credentials = StoredCredentials()) {
        request.headers.emplace_back("Authorization", "Bearer " + credentials->token);
    }
    return request;
}

// Both run `work` only while this client exists: a runtime may outlive it in tests.
void ServerGames::Then(const Pending<TextAnswer>& pending, std::function<void(const TextAnswer&)> work)
{
    if (_runtime == nullptr) return;
    // The callback holds a weak pointer, which does not keep _alive going; once the client is
    // destroyed the pointer has expired and `work`, whose lambdas capture `this`, is skipped.
    pending.Then(_runtime->Root(), [alive = std::weak_ptr(_alive), work = std::move(work)](const TextAnswer& answer) {
        if (!alive.expired()) work(answer);
    });
}

void ServerGames::After(double seconds, std::function<void()> work)
{
    if (_runtime == nullptr) return;
    RunAfter(*_runtime, seconds, [alive = std::weak_ptr(_alive), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

// Signing in.

Pending<SignInStatus> ServerGames::SignIn(SignInInteractivity)
{
    // There are two ways through: with a stored player the answer is Success straight away,
    // otherwise the resolver joins _signIns until SignUp has its answer. Several callers during
    // one sign-up share that single request.
    auto [pending, resolver] = Resolver<SignInStatus>::Make(_poster);
    // A known player is signed in at once; the server is asked about them meanwhile.
    if (StoredCredentials()) {
        const bool wasSignedIn = _isSignedIn;
        _isSignedIn = true;
        resolver.Resolve(SignInStatus::Success);
        // Only the change from signed out to signed in asks the server and starts the queue;
        // repeated sign-ins just get their answer. Success is given before Confirm hears back, so
        // a 401 can still sign the player out afterwards and lead to a new one.
        if (!wasSignedIn) {
            Confirm();
            Pump();
        }
        return pending;
    }
    _signIns.push_back(std::move(resolver));
    if (!_isSigningUp) SignUp();
    return pending;
}

void ServerGames::SignUp()
{
    // Set until the answer arrives, so that SignIn and Forget do not start a second sign-up and
    // create two players. The request is built by hand rather than by Request, so it carries no
    // Authorization header.
    _isSigningUp = true;
    HttpRequest request;
    request.method = "POST";
    request.url = Url("/v1/players");
    request.body = "{}";
    request.headers.emplace_back("Content-Type", "application/json");
    Then(_http.Send(std::move(request)), [this](const TextAnswer& answer) {
        _isSigningUp = false;
        const auto json = answer.ok ? ParseJson(answer.body) : std::nullopt;
        const auto player = json ? json->TextAt("player") : std::nullopt;
        const auto token = json ? json->TextAt("token") : std::nullopt;
        // Both values are checked by the same rules as in StoredCredentials, so what is stored
        // here can be read back. An answer that fails the check stores nothing and counts as a
        // failed sign-in.
        const bool isGood = player && token && IsLowerHex(*player, 32) && IsLowerHex(*token, 64);
        if (isGood) {
            _prefs.SetString(KEY_PLAYER, *player);
            _prefs.SetString(KEY_TOKEN, *token);
            _name = Printable(json->TextAt("name").value_or(""));
            _isSignedIn = true;
        }
        // The player is stored and _isSignedIn set before anyone is told, so a caller who hears
        // Success finds the service signed in. The list is emptied first, leaving it free for
        // later sign-ins. After a failure nothing is tried again here; the next SignIn starts a
        // new sign-up.
        const std::vector<Resolver<SignInStatus>> waiting = std::move(_signIns);
        _signIns.clear();
        for (const auto& resolver : waiting) resolver.Resolve(isGood ? SignInStatus::Success : SignInStatus::Failed);
        if (isGood) Pump();
    });
}

void ServerGames::Confirm()
{
    const auto credentials = StoredCredentials();
    if (!credentials) return;
    Then(_http.Send(Request("GET", "/v1/players/" + credentials->player)), [this](const TextAnswer& answer) {
        // A 401 alone means the player is unknown. Other failures, such as being offline, leave
        // the player and the name as they are.
        if (answer.status == 401) {
            Forget();
            return;
        }
        const auto json = answer.ok ? ParseJson(answer.body) : std::nullopt;
        if (json) _name = Printable(json->TextAt("name").value_or(""));
    });
}

void ServerGames::Forget()
{
    // The queue is left alone, so its reports go to the next player once SignUp succeeds and calls
    // Pump.
    _prefs.SetString(KEY_PLAYER, "");
    _prefs.SetString(KEY_TOKEN, "");
    _isSignedIn = false;
    // These confirmations belonged to the old player; kept, they would stop ReportProgress from
    // sending the same unlocks for the new one.
    _unlocked.clear();
    if (!_isSigningUp) SignUp();
}

// Reports.

Pending<bool> ServerGames::ReportScore(std::int64_t score, std::string_view leaderboardId)
{
    auto [pending, resolver] = Resolver<bool>::Make(_poster);
    // The caller learns whether the report was accepted for sending, not whether the server took
    // it. A negative score, another leaderboard or a signed-out player gives false and queues
    // nothing.
    const bool taken =
        _isSignedIn && score >= 0 && !leaderboardId.empty() && leaderboardId == _deployment.leaderboardTotalWins;
    // A negative spin count is raised to 0, in line with LoadQueue, which reads the stored numbers
    // with a lower bound of 0.
    if (taken) Enqueue({{}, score, std::max(_prefs.GetLong(KEY_SPIN_COUNT, 0), std::int64_t{0})});
    resolver.Resolve(taken);
    return pending;
}

Pending<bool> ServerGames::ReportProgress(std::string_view achievementId, double progress)
{
    auto [pending, resolver] = Resolver<bool>::Make(_poster);
    // A valid report of 50 also resolves to true though nothing is queued; false is for a
    // signed-out player, an unfit id or a progress that is infinite or not a number.
    const bool taken = _isSignedIn && IsPlainId(achievementId) && std::isfinite(progress);
    // Achievements are all or nothing: a progress short of 100 leaves one locked. One the server
    // has confirmed is not sent again.
    if (taken && progress >= UNLOCKED && !_unlocked.contains(achievementId)) {
        Enqueue({std::string(achievementId), 0, 0});
    }
    resolver.Resolve(taken);
    return pending;
}

void ServerGames::Enqueue(Report report)
{
    // While a report is being sent it is the front of the queue, and OnReportAnswer removes the
    // front, so nothing here may touch it. With score A on its way, then unlock X and score B
    // waiting, a new score C gives A, X, C: the newer score goes to the back, not into the old
    // one's place.
    const bool isScore = report.achievement.empty();
    // The report on its way stays; among those waiting a newer score replaces the older, and an
    // unlock already waiting is not queued twice.
    const std::size_t first = _isSending ? 1 : 0;
    for (std::size_t i = first; i < _queue.size(); ++i) {
        if (isScore && _queue[i].achievement.empty()) {
            _queue.erase(_queue.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        if (!isScore && _queue[i] == report) return;
    }
    _queue.push_back(std::move(report));
    while (_queue.size() > MAX_QUEUED) {
        // Past 32 reports the oldest waiting unlock goes first, which spares the score; if no
        // unlock is waiting, the oldest waiting report goes instead.
        const auto unlock = std::find_if(_queue.begin() + static_cast<std::ptrdiff_t>(first), _queue.end(),
                                         [](const Report& r) { return !r.achievement.empty(); });
        _queue.erase(unlock != _queue.end() ? unlock : _queue.begin() + static_cast<std::ptrdiff_t>(first));
    }
    // Saved before sending, so the report is already in the prefs if the program ends while the
    // request is on its way.
    SaveQueue();
    Pump();
}

void ServerGames::Pump()
{
    const auto credentials = StoredCredentials();
    // Calling this at any time is harmless, as it returns while something blocks the queue. In
    // turn, whatever lifts a block must call it again, as SignUp, OnReportAnswer and the retry
    // timer do, or the queue would stand still until the next report.
    if (!_isSignedIn || _isSending || _isWaiting || _queue.empty() || !credentials) return;
    const Report& report = _queue.front();
    const std::string base = "/v1/players/" + credentials->player;
    // The request is built afresh for each try from the current credentials, so a report first
    // sent for a forgotten player is sent again under the new one.
    HttpRequest request =
        report.achievement.empty()
            ? Request("POST", base + "/scores",
                      "{\"leaderboard\":\"leaderboard_total_wins\",\"total\":" + std::to_string(report.total) +
                          ",\"spins\":" + std::to_string(report.spins) + "}")
            : Request("POST", base + "/achievements", "{\"achievement\":" + JsonString(report.achievement) + "}");
    // The report stays in the queue until its answer comes. If the program ends in between, it is
    // still in the prefs and is sent again in the next run, so the server may receive it twice.
    _isSending = true;
    Then(_http.Send(std::move(request)), [this](const TextAnswer& answer) { OnReportAnswer(answer); });
}

void ServerGames::OnReportAnswer(const TextAnswer& answer)
{
    _isSending = false;
    if (_queue.empty()) return;
    const int status = answer.status;
    if (answer.ok) {
        // A report that gets through sets the wait back to 1 s; a refusal further down does not.
        _retrySeconds = FIRST_RETRY_SECONDS;
        if (!_queue.front().achievement.empty()) _unlocked.insert(_queue.front().achievement);
        _queue.pop_front();
        SaveQueue();
        Pump();
        return;
    }
    // The report is kept, since it was the player and not the report that was turned down.
    if (status == 401) {
        Forget();
        return;
    }
    // These are treated as passing troubles: a 503 leaves the report at the front for another try,
    // while a 400 falls through and drops it.
    if (status == 0 || status == 408 || status == 429 || status >= 500) {
        RetryLater();
        return;
    }
    // Refused for good (a score the board will not take, a report it does not know): dropped, and
    // the first refusal of the run told.
    _queue.pop_front();
    SaveQueue();
    const auto json = ParseJson(answer.body);
    // The notice is for status 409; other refusals are dropped without a word to the player.
    // Either way Pump goes on with the next report.
    if (status == 409) ShowRefusal(json ? json->TextAt("code").value_or("") : "");
    Pump();
}

void ServerGames::RetryLater()
{
    // Holds back Pump, so reports queued meanwhile do not cut the wait short. Repeated failures
    // wait 1, 2, 4, 8, 16 and 32 s, then 60 s each time, because doubling 32 to 64 is capped.
    _isWaiting = true;
    const double wait = _retrySeconds;
    _retrySeconds = std::min(_retrySeconds * 2, LAST_RETRY_SECONDS);
    After(wait, [this] {
        _isWaiting = false;
        Pump();
    });
}

void ServerGames::ShowRefusal(std::string_view code)
{
    Layer* layer = _runtime != nullptr ? Layer::Find(*_runtime) : nullptr;
    // The flag is set only once there is a layer to draw on, so a refusal that cannot be shown
    // does not use up the one notice of the run.
    if (_hasShownRefusal || layer == nullptr) return;
    _hasShownRefusal = true;
    Screen& notice = Screen::Open(*layer, "Leaderboard Notice", Backdrop::Dim, Badge::None);
    notice.Title(Shown(_deployment.leaderboardTotalWinsName, _deployment.leaderboardTotalWins))
        .Text(RefusalWords(code));
    notice.AddButton("OK", nullptr);
}

// The queue in the prefs: one report a line, "score TOTAL SPINS" or "unlock ID". A text that does
// not read so is dropped whole: the next sign-in sends the best total again anyway.
void ServerGames::SaveQueue()
{
    std::string text;
    // The report on its way is written too. The lines can be split again without quoting because
    // IsPlainId lets no space or line break into an id.
    for (const Report& report : _queue) {
        text += report.achievement.empty()
                    ? "score " + std::to_string(report.total) + " " + std::to_string(report.spins) + "\n"
                    : "unlock " + report.achievement + "\n";
    }
    _prefs.SetString(KEY_QUEUE, text);
}

void ServerGames::LoadQueue()
{
    _queue.clear();
    const std::string stored = _prefs.GetString(KEY_QUEUE, "");
    std::string_view rest = stored;
    // Lines are read into a separate queue and adopted only when all are good, so a half-read text
    // never becomes the queue. For example, "score 1500 40" and "unlock first_win", each ended by
    // a line break, give two reports.
    std::deque<Report> read;
    bool isGood = true;
    while (isGood && !rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Each line is written with its line break, so a last line without one means the text was
        // cut short.
        if (end == std::string_view::npos) {
            isGood = false;
            break;
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.starts_with("unlock ") && IsPlainId(line.substr(7))) {
            read.push_back({std::string(line.substr(7)), 0, 0});
        } else if (line.starts_with("score ")) {
            const std::string_view numbers = line.substr(6);
            const std::size_t space = numbers.find(' ');
            const auto total = ParseDecimal(numbers.substr(0, space), 0, std::numeric_limits<std::int64_t>::max());
            // Without a second number there is no spin count, and the line is refused rather than
            // read with 0 spins.
            const auto spins = space == std::string_view::npos ? std::nullopt
                                                               : ParseDecimal(numbers.substr(space + 1), 0,
                                                                              std::numeric_limits<std::int64_t>::max());
            isGood = total && spins;
            if (isGood) read.push_back({{}, *total, *spins});
        } else {
            isGood = false;
        }
    }
    // A text with more than 32 reports is refused like a damaged one, and the stored copy is
    // cleared with it.
    if (isGood && read.size() <= MAX_QUEUED) {
        _queue = std::move(read);
    } else {
        _prefs.SetString(KEY_QUEUE, "");
    }
}

// The service's screens, from the server's answers; a server out of reach says so on the screen.

void ServerGames::ShowLeaderboard(std::string_view leaderboardId)
{
    const auto credentials = StoredCredentials();
    // _isOpeningScreen is shared with ShowAchievements, so repeated taps while an answer is
    // awaited open one screen, not several.
    if (_runtime == nullptr || !_isSignedIn || !credentials || _isOpeningScreen || leaderboardId.empty() ||
        leaderboardId != _deployment.leaderboardTotalWins) {
        return;
    }
    _isOpeningScreen = true;
    const std::string path = "/v1/players/" + credentials->player + "/leaderboard?around=" + std::to_string(AROUND);
    Then(_http.Send(Request("GET", path)), [this](const TextAnswer& answer) {
        // Cleared before any return, or no service screen could be opened again. The layer is
        // looked up when the answer arrives, and without one the answer is dropped.
        _isOpeningScreen = false;
        Layer* layer = Layer::Find(*_runtime);
        if (layer == nullptr) return;
        Screen& board = Screen::Open(*layer, "Leaderboard", Backdrop::Dim, Badge::None);
        board.Title(Shown(_deployment.leaderboardTotalWinsName, _deployment.leaderboardTotalWins));
        if (!_deployment.leaderboardTotalWinsDescription.empty())
            board.Text(_deployment.leaderboardTotalWinsDescription);
        const auto json = answer.ok ? ParseJson(answer.body) : std::nullopt;
        // `top` points into `json`, which must therefore stay alive until the lines are built.
        const JsonValue* top = json ? json->Find("top") : nullptr;
        if (top == nullptr || !top->IsArray()) {
            board.Text("The leaderboard cannot be reached right now. Your wins are kept and sent as soon as it can.");
            board.AddButton("Close", nullptr);
            return;
        }
        _name = Printable(json->TextAt("name").value_or(_name));
        std::string lines;
        for (const JsonValue& entry : top->Elements()) lines += (lines.empty() ? "" : "\n") + EntryLine(entry);
        board.Text(lines.empty() ? "Nobody has a score yet." : lines);
        const std::int64_t rank = json->IntegerAt("rank").value_or(0);
        const JsonValue* around = json->Find("around");
        // The neighbours are listed only if the player is below the top list: with ten entries
        // there, rank 12 gets the second block and rank 7 does not, being in the first already.
        if (rank > static_cast<std::int64_t>(top->Elements().size()) && around != nullptr) {
            std::string near;
            for (const JsonValue& entry : around->Elements()) near += (near.empty() ? "" : "\n") + EntryLine(entry);
            board.Text(near);
        }
        const std::string you = "You: " + _name;
        // A missing or zero rank reads as no score yet. If the number of players is missing, the
        // rank stands in for it, so rank 5 shows as "Rank 5 of 5".
        board.Text(rank > 0
                       ? you + "\nRank " + Grouped(rank) + " of " + Grouped(json->IntegerAt("players").value_or(rank)) +
                             " with " + Grouped(json->IntegerAt("total").value_or(0))
                       : you + "\nNo score yet.");
        // This includes a score being sent at this moment, as it leaves the queue only with its
        // answer.
        if (std::any_of(_queue.begin(), _queue.end(), [](const Report& r) { return r.achievement.empty(); })) {
            board.Text("Your latest total wins are waiting to be sent.");
        }
        board.AddButton("Close", nullptr);
    });
}

void ServerGames::ShowAchievements()
{
    const auto credentials = StoredCredentials();
    if (_runtime == nullptr || !_isSignedIn || !credentials || _isOpeningScreen) return;
    _isOpeningScreen = true;
    Then(_http.Send(Request("GET", "/v1/players/" + credentials->player + "/achievements")),
         [this](const TextAnswer& answer) {
             _isOpeningScreen = false;
             Layer* layer = Layer::Find(*_runtime);
             if (layer == nullptr) return;
             const auto json = answer.ok ? ParseJson(answer.body) : std::nullopt;
             const JsonValue* list = json ? json->Find("achievements") : nullptr;
             Screen& screen = Screen::Open(*layer, "Achievements", Backdrop::Dim, Badge::None);
             screen.Title("Achievements");
             if (list == nullptr || !list->IsArray()) {
                 screen.Text(
                     "Your achievements cannot be reached right now. Those you unlock are kept and sent as "
                     "soon as they can.");
                 screen.AddButton("Close", nullptr);
                 return;
             }
             std::map<std::string, UtcTime, std::less<>> unlocked;
             for (const JsonValue& entry : list->Elements()) {
                 const auto id = entry.TextAt("achievement");
                 const auto at = ParseIsoUtc(entry.TextAt("unlocked_at").value_or(""));
                 // An entry without an id or with an unreadable time is skipped; its achievement
                 // then shows as locked unless its unlock is still queued.
                 if (id && at) unlocked.emplace(std::string(*id), *at);
             }
             // The rows come from the deployment's list, so an unlock from the server that is not
             // in that list is neither shown nor counted.
             const auto all = AchievementsOf(_deployment);
             const auto isWaiting = [this](const std::string& id) {
                 return std::any_of(_queue.begin(), _queue.end(), [&](const Report& r) { return r.achievement == id; });
             };
             // Unlocks still in the queue count as unlocked: three confirmed and one waiting out
             // of twelve show as "4 of 12 unlocked".
             const auto count = std::count_if(all.begin(), all.end(), [&](const Achievement& a) {
                 return unlocked.contains(a.id) || isWaiting(a.id);
             });
             screen.Text(_name + ": " + std::to_string(count) + " of " + std::to_string(all.size()) + " unlocked");
             for (const Achievement& achievement : all) {
                 const auto when = unlocked.find(achievement.id);
                 // The server's confirmation is looked at first, so an achievement that is both
                 // confirmed and still queued shows its date rather than the waiting text.
                 std::string row = Shown(achievement.name, achievement.id) +
                                   (when != unlocked.end()      ? " \u2014 unlocked " + DateText(when->second, false)
                                    : isWaiting(achievement.id) ? std::string(" \u2014 unlocked, waiting to be sent")
                                                                : std::string(" \u2014 locked"));
                 if (!achievement.description.empty()) row += "\n" + achievement.description;
                 screen.Text(row);
             }
             screen.AddButton("Close", nullptr);
         });
}

}  // namespace zarnavo::platform::standin
