/*
 * Answers the game's sign-in, score and achievement calls from memory and mirrors the account,
 * best scores and unlock dates to a small text file. A call makes a Pending and its Resolver:
 * reports resolve with a verdict reached on the spot, while a sign-in resolves after a timer or
 * when the player leaves the prompt. Attach has to come first, since timers and screens need the
 * runtime. UseStateFile replaces what memory holds with the file's contents. Reports and screens
 * require _isSignedIn, which is not stored, so each run starts signed out even when the account is
 * known.
 */
#include "platform/standin/sandbox_games.h"

#include "platform/runtime.h"
#include "platform/secure_prefs.h"
#include "platform/standin/games_text.h"
#include "platform/standin/standin_screen.h"
#include "platform/storage/posix_files.h"
#include "platform/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

namespace zarnavo::platform::standin {

namespace {

// The first line of the store, naming its form.
constexpr std::string_view STORE_HEADER = "sandbox-games 1";
// A store is a few hundred bytes; anything far larger is not one.
constexpr std::size_t MAX_STORE_BYTES = 64 * 1024;
constexpr std::size_t MAX_ID_BYTES = 128;
// Counted in bytes, so a name with multi-byte UTF-8 characters may hold fewer than 64 of them.
constexpr std::size_t MAX_NAME_BYTES = 64;
// A report's progress that unlocks an achievement.
constexpr double UNLOCKED = 100.0;

// An id the store can keep: one word of printable text.
bool IsStorableId(std::string_view id)
{
    // A space inside an id would break its record when LoadState splits the line into words, and a
    // line break would cut the record in two.
    return !id.empty() && id.size() <= MAX_ID_BYTES &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c != '\x7f'; });
}

// Unlike an id, a name may contain spaces: it is the last field of its line and is read whole, so
// "account Test Player" gives back "Test Player".
bool IsStorableName(std::string_view name)
{
    return !name.empty() && name.size() <= MAX_NAME_BYTES && std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative there
        // and count as control characters.
        return static_cast<unsigned char>(c) >= ' ' && c != '\x7f';
    });
}

// Splits off the first space-separated word of `rest`.
std::string_view Word(std::string_view& rest)
{
    const std::size_t space = rest.find(' ');
    // With "score wins 42" this yields "score" and leaves "wins 42". Without a space the whole
    // text is the word and nothing is left; two spaces in a row give an empty word, which the
    // callers' checks refuse.
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return word;
}

}  // namespace

std::optional<SandboxGamesMode> ParseSandboxGamesMode(std::string_view text)
{
    for (std::size_t i = 0; i < SandboxGames::MODES.size(); ++i) {
        // The index doubles as the enum value, so MODES and SandboxGamesMode must keep the same
        // order: "offline" stands at index 1, which is Offline.
        if (SandboxGames::MODES[i].word == text) return static_cast<SandboxGamesMode>(i);
    }
    return std::nullopt;
}

SandboxGames::SandboxGames(const Clock& clock, const DeploymentSettings& deployment, SandboxGamesMode mode)
    : _clock(clock), _deployment(deployment), _mode(mode)
{}

// Nothing is saved here, because each change to the store was written when it was made.
SandboxGames::~SandboxGames() = default;

void SandboxGames::Attach(Runtime& runtime)
{
    // Held as a plain pointer and used by later calls, so the runtime must still be alive whenever
    // a sign-in or a screen is asked for.
    _runtime = &runtime;
    _poster = runtime.Completions().GetPoster();
}

void SandboxGames::UseStateFile(std::filesystem::path file)
{
    _stateFile = StateFile(std::move(file), MAX_STORE_BYTES, &_clock);
    LoadState();
}

Layer* SandboxGames::FindLayer() const
{
    // Looked up anew on each call rather than kept. Callers must expect null, which is the answer
    // before Attach.
    return _runtime != nullptr ? Layer::Find(*_runtime) : nullptr;
}

void SandboxGames::After(double seconds, std::function<void()> work)
{
    // Without a runtime the work is dropped unrun, so an answer that depends on it does not come.
    if (_runtime != nullptr) RunAfter(*_runtime, seconds, std::move(work));
}

std::optional<SandboxGames::Score> SandboxGames::BestScore(std::string_view leaderboardId) const
{
    const auto found = _scores.find(leaderboardId);
    // No score is told apart from a score of 0, which is a value the store can hold.
    if (found == _scores.end()) return std::nullopt;
    return found->second;
}

std::optional<UtcTime> SandboxGames::UnlockedAt(std::string_view achievementId) const
{
    const auto found = _unlocked.find(achievementId);
    if (found == _unlocked.end()) return std::nullopt;
    return found->second;
}

bool SandboxGames::IsAchievement(std::string_view id) const
{
    // Checked before the deployment's list, so that an id LoadState would reject never gets into
    // the store: one bad line makes the whole file count as damaged.
    if (!IsStorableId(id)) return false;
    const auto all = AchievementsOf(_deployment);
    return std::any_of(all.begin(), all.end(), [id](const Achievement& a) { return a.id == id; });
}

// Signing in.

Pending<SignInStatus> SandboxGames::SignIn(SignInInteractivity interactivity)
{
    auto [pending, resolver] = Resolver<SignInStatus>::Make(_poster);
    // Tested before the known account, so that offline mode fails returning players too. The mode
    // at the time of the call decides, even if it changes before the timer ends.
    if (_mode == SandboxGamesMode::Offline) {
        After(ANSWER_SECONDS, [resolver = std::move(resolver)] { resolver.Resolve(SignInStatus::Failed); });
        return pending;
    }
    // A known account signs in again without asking, prompt or not.
    if (!_account.empty()) {
        After(ANSWER_SECONDS, [this, resolver = std::move(resolver)] {
            // Set together with the answer, not at the call: for the 0.3 seconds in between, a
            // first sign-in still counts as signed out and reports are refused.
            _isSignedIn = true;
            resolver.Resolve(SignInStatus::Success);
        });
        return pending;
    }
    // An unknown account can only get in through the prompt. Where that may not or cannot be
    // shown, the request fails now instead of waiting in _prompted for a button nobody can press.
    if (interactivity == SignInInteractivity::NoPrompt || FindLayer() == nullptr) {
        After(ANSWER_SECONDS, [resolver = std::move(resolver)] { resolver.Resolve(SignInStatus::Failed); });
        return pending;
    }
    // A second sign-in while the prompt is open hears the same answer.
    _prompted.push_back(std::move(resolver));
    // Only the request that takes the list from empty to one opens the prompt; a second one makes
    // the size 2 and just waits.
    if (_prompted.size() == 1) OpenPrompt();
    return pending;
}

void SandboxGames::OpenPrompt()
{
    Layer* layer = FindLayer();
    if (layer == nullptr) return;
    Screen& prompt = Screen::Open(*layer, "Sign In");
    prompt.Title("Sign in to play with your games account?")
        .Text("You play as " + std::string(PLAYER_NAME) +
              ".\nThe games service keeps your best total wins on the leaderboard and the achievements "
              "you unlock.");
    prompt.AddButton("Sign in", [this] { AnswerPrompt(true); });
    prompt.AddButton("Cancel", [this] { AnswerPrompt(false); });
}

void SandboxGames::AnswerPrompt(bool signIn)
{
    // Cancelling leaves the account and the stored file as they were. Signing in updates both
    // before the answers are resolved below.
    if (signIn) {
        _account = std::string(PLAYER_NAME);
        _isSignedIn = true;
        SaveState();
    }
    const std::vector<Resolver<SignInStatus>> waiting = std::move(_prompted);
    // The list must be empty again, or the next SignIn would not bring it to exactly one and no
    // new prompt would open. The loop below runs over its own copy of the waiting resolvers.
    _prompted.clear();
    for (const auto& resolver : waiting) resolver.Resolve(signIn ? SignInStatus::Success : SignInStatus::Cancelled);
}

// Reports.

Pending<bool> SandboxGames::ReportScore(std::int64_t score, std::string_view leaderboardId)
{
    auto [pending, resolver] = Resolver<bool>::Make(_poster);
    // The result says whether the report was accepted, not whether it set a record: with a best of
    // 12, a report of 9 resolves to true and 12 stays. IsStorableId also keeps an empty id from
    // matching a deployment that names no leaderboard.
    const bool taken = _isSignedIn && _mode == SandboxGamesMode::Normal && IsStorableId(leaderboardId) &&
                       leaderboardId == _deployment.leaderboardTotalWins;
    if (taken) {
        // The service keeps the best score and when it came; an equal or lower one changes nothing.
        const auto found = _scores.find(leaderboardId);
        // The first accepted score is kept whatever its value, even 0 or a negative one.
        if (found == _scores.end() || score > found->second.value) {
            _scores.insert_or_assign(std::string(leaderboardId), Score{score, _clock.UtcNow()});
            SaveState();
        }
    }
    resolver.Resolve(taken);
    return pending;
}

Pending<bool> SandboxGames::ReportProgress(std::string_view achievementId, double progress)
{
    auto [pending, resolver] = Resolver<bool>::Make(_poster);
    // As with scores, true means accepted: a progress of 50 resolves to true yet stores nothing.
    // Infinity has to be refused here, since it would pass the comparison with UNLOCKED.
    const bool taken =
        _isSignedIn && _mode == SandboxGamesMode::Normal && IsAchievement(achievementId) && std::isfinite(progress);
    // The achievements are all-or-nothing: a progress short of 100 leaves one locked. Unlocked once,
    // an achievement keeps the date it was first unlocked.
    if (taken && progress >= UNLOCKED && !_unlocked.contains(achievementId)) {
        _unlocked.emplace(std::string(achievementId), _clock.UtcNow());
        SaveState();
    }
    resolver.Resolve(taken);
    return pending;
}

// The service's screens.

void SandboxGames::ShowLeaderboard(std::string_view leaderboardId)
{
    Layer* layer = FindLayer();
    if (layer == nullptr || !_isSignedIn || _mode != SandboxGamesMode::Normal ||
        leaderboardId != _deployment.leaderboardTotalWins || leaderboardId.empty()) {
        return;
    }
    Screen& board = Screen::Open(*layer, "Leaderboard");
    board.Title(Shown(_deployment.leaderboardTotalWinsName, _deployment.leaderboardTotalWins));
    if (!_deployment.leaderboardTotalWinsDescription.empty()) board.Text(_deployment.leaderboardTotalWinsDescription);
    std::string entry = _account;
    // The store keeps one account only, which is why the rank is fixed text.
    if (const auto best = BestScore(leaderboardId)) {
        entry +=
            "\nBest score: " + Grouped(best->value) + "\nRank: 1 of 1\nReported: " + DateText(best->reportedAt, true);
    } else {
        entry += "\nNo score yet.";
    }
    board.Text(entry);
    board.Text("Test mode: only test accounts are ranked.");
    board.AddButton("Close", nullptr);
}

void SandboxGames::ShowAchievements()
{
    Layer* layer = FindLayer();
    if (layer == nullptr || !_isSignedIn || _mode != SandboxGamesMode::Normal) return;
    const auto all = AchievementsOf(_deployment);
    // Counts over the deployment's list rather than the size of _unlocked: the file may hold ids
    // the deployment does not list, and the count must not exceed the total beside it.
    const auto unlocked =
        std::count_if(all.begin(), all.end(), [this](const Achievement& a) { return _unlocked.contains(a.id); });
    Screen& list = Screen::Open(*layer, "Achievements");
    list.Title("Achievements")
        .Text(_account + ": " + std::to_string(unlocked) + " of " + std::to_string(all.size()) + " unlocked");
    for (const Achievement& achievement : all) {
        const auto when = UnlockedAt(achievement.id);
        std::string row = Shown(achievement.name, achievement.id) +
                          (when ? " \u2014 unlocked " + DateText(*when, false) : std::string(" \u2014 locked"));
        if (!achievement.description.empty()) row += "\n" + achievement.description;
        list.Text(row);
    }
    list.AddButton("Close", nullptr);
}

// The store.

void SandboxGames::LoadState()
{
    // Cleared before reading, so a missing file leaves an empty service and not the data of the
    // file used before.
    _account.clear();
    _scores.clear();
    _unlocked.clear();
    const auto read = _stateFile.Load();
    if (!read) return;

    // Parsed into locals and adopted only once every line has passed, so a bad line halfway
    // through leaves nothing half loaded.
    std::string account;
    std::map<std::string, Score, std::less<>> scores;
    std::map<std::string, UtcTime, std::less<>> unlocked;
    bool isGood = true;
    bool hasHeader = false;
    std::string_view text(*read);
    while (isGood && !text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = TrimLine(text.substr(0, end));
        // The last line may lack its line break; the text then becomes empty and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (!hasHeader) {
            // Sets both flags: the first line that is neither blank nor a comment must be the
            // header, and anything else stops the loop as damage.
            isGood = hasHeader = line == STORE_HEADER;
            continue;
        }
        const std::string_view kind = Word(line);
        if (kind == "account") {
            // A second account line is refused because the first has already filled `account`.
            isGood = account.empty() && IsStorableName(line);
            account = std::string(line);
        } else if (kind == "score") {
            const std::string_view id = Word(line);
            const auto value = ParseDecimal(Word(line), std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max());
            const auto time = ParseIsoUtc(line);
            // emplace reports false for an id seen before, so a duplicate counts as damage instead
            // of one score silently winning.
            isGood = IsStorableId(id) && value && time && scores.emplace(std::string(id), Score{*value, *time}).second;
        } else if (kind == "unlocked") {
            const std::string_view id = Word(line);
            const auto time = ParseIsoUtc(line);
            isGood = IsStorableId(id) && time && unlocked.emplace(std::string(id), *time).second;
        } else {
            // An unknown kind is not skipped, because the next SaveState would write the file
            // without it.
            isGood = false;
        }
    }
    // An empty file, or one of comments only, ends the loop with isGood still true; hasHeader is
    // what catches it.
    if (isGood && hasHeader) {
        _account = std::move(account);
        _scores = std::move(scores);
        _unlocked = std::move(unlocked);
        return;
    }
    // Not a store: moved aside, so that the next write cannot lose whatever it holds, and the
    // service starts afresh.
    _stateFile.SetAsideDamaged("it is not a store of the sandbox games service");
}

void SandboxGames::SaveState()
{
    // Without a file the changes stay in memory only.
    if (_stateFile.Path().empty()) return;
    std::string text = "# The sandbox games service: the test account, its best scores and unlocked achievements.\n";
    text += std::string(STORE_HEADER) + "\n";
    // Left out while there is no account, since LoadState rejects an account line with an empty
    // name.
    if (!_account.empty()) text += "account " + _account + "\n";
    // Field order must match LoadState: id, value, then the time as the rest of the line.
    for (const auto& [id, score] : _scores) {
        text += "score " + id + " " + std::to_string(score.value) + " " + IsoUtcText(score.reportedAt) + "\n";
    }
    for (const auto& [id, time] : _unlocked) text += "unlocked " + id + " " + IsoUtcText(time) + "\n";

    // Written aside, made durable and renamed into place, so a crash leaves the old store or the new.
    _stateFile.Save(text);
}

}  // namespace zarnavo::platform::standin
