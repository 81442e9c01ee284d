/*
 * Turns each request of the game into a record in `_calls` and, for sign-ins and reports, a
 * pending answer that passes through the gate. What an answer will say is fixed when the game
 * asks, but the player counts as signed in only once a successful sign-in answer is given out. A
 * report made while that sign-in is still held is therefore refused. The script verbs set the next
 * sign-in answer or compare counts taken from the same records that the dump prints.
 */
#include "platform/headless/headless_games.h"

#include "platform/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <utility>

namespace zarnavo::platform::headless {

namespace {

// Needs at least one argument, which the count of 1 in the verb's row asks for.
bool IsStatus(std::span<const std::string> args)
{
    return args[0] == "success" || args[0] == "cancelled" || args[0] == "failed";
}

bool IsCount(std::span<const std::string> args)
{
    int count = 0;
    const std::string& text = args[0];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole word must be a number that fits an int: "3x" stops early, "-1" parses but is below
    // 0, and a number too large gives an error.
    return error == std::errc{} && end == text.data() + text.size() && count >= 0;
}

constexpr std::array<ScriptVerb, 5> VERBS{{
    AnswerGate::HOLD,
    AnswerGate::RELEASE,
    {"sign-in", "success, cancelled or failed", 1, 1, false, &IsStatus},
    {"expect-reports", "a count of 0 or more", 1, 1, false, &IsCount},
    {"expect-screens", "a count of 0 or more", 1, 1, false, &IsCount},
}};

const char* StatusName(SignInStatus status)
{
    switch (status) {
    case SignInStatus::Success: return "success";
    case SignInStatus::Cancelled: return "cancelled";
    case SignInStatus::Failed: return "failed";
    }
    return "failed";
}

// A progress as JSON: a number, or null for one that is not finite.
std::string ProgressText(double progress)
{
    // JSON has no way to write NaN or infinity.
    if (!std::isfinite(progress)) return "null";
    std::ostringstream text;
    // The stream's default precision keeps six significant digits, so 33.33333333 prints as
    // 33.3333.
    text << progress;
    return text.str();
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

const ScriptVerbTable HeadlessGames::TABLE{"games", VERBS};

template <class T>
Pending<T> HeadlessGames::Answer(std::function<T()> answer)
{
    auto [pending, resolver] = Resolver<T>::Make(_poster);
    // `answer()` is called inside the gated function, not here, so a change it makes, such as
    // signing the player in, waits as long as the answer does.
    _gate.Answer([resolver = std::move(resolver), answer = std::move(answer)] { resolver.Resolve(answer()); });
    return pending;
}

Pending<SignInStatus> HeadlessGames::SignIn(SignInInteractivity interactivity)
{
    // Copied now, so a later `sign-in` verb changes the next request and not one already waiting.
    const SignInStatus status = _signInAnswer;
    _calls.push_back(
        {.kind = Call::Kind::SignIn, .mayPrompt = interactivity == SignInInteractivity::CanPrompt, .answer = status});
    return Answer<SignInStatus>([this, status] {
        // Nothing sets the flag back to false: a later cancelled or failed sign-in leaves the
        // player signed in.
        if (status == SignInStatus::Success) _isSignedIn = true;
        return status;
    });
}

Pending<bool> HeadlessGames::ReportScore(std::int64_t score, std::string_view leaderboardId)
{
    _calls.push_back(
        {.kind = Call::Kind::Score, .id = std::string(leaderboardId), .score = score, .isTaken = _isSignedIn});
    // Captures the flag as it is now, the same value the record holds. With a sign-in still held,
    // the report answers false even if the sign-in is released first.
    return Answer<bool>([taken = _isSignedIn] { return taken; });
}

Pending<bool> HeadlessGames::ReportProgress(std::string_view achievementId, double progress)
{
    _calls.push_back(
        {.kind = Call::Kind::Progress, .id = std::string(achievementId), .progress = progress, .isTaken = _isSignedIn});
    return Answer<bool>([taken = _isSignedIn] { return taken; });
}

void HeadlessGames::ShowLeaderboard(std::string_view leaderboardId)
{
    _calls.push_back({.kind = Call::Kind::Leaderboard, .id = std::string(leaderboardId)});
}

void HeadlessGames::ShowAchievements()
{
    _calls.push_back({.kind = Call::Kind::Achievements});
}

int HeadlessGames::Reports() const
{
    // Refused reports count too, since `isTaken` is not looked at. Forgetting the calls starts the
    // count again from 0.
    return static_cast<int>(std::count_if(_calls.begin(), _calls.end(), [](const Call& call) {
        return call.kind == Call::Kind::Score || call.kind == Call::Kind::Progress;
    }));
}

int HeadlessGames::Screens() const
{
    return static_cast<int>(std::count_if(_calls.begin(), _calls.end(), [](const Call& call) {
        return call.kind == Call::Kind::Leaderboard || call.kind == Call::Kind::Achievements;
    }));
}

bool HeadlessGames::RunVerb(std::string_view verb, std::span<const std::string> args, std::string& failure)
{
    if (_gate.RunVerb(verb, args)) return true;
    if (verb == "sign-in") {
        // Any word but the first two becomes Failed; IsStatus is what limits the third case to
        // "failed".
        _signInAnswer = args[0] == "success"     ? SignInStatus::Success
                        : args[0] == "cancelled" ? SignInStatus::Cancelled
                                                 : SignInStatus::Failed;
        return true;
    }
    // From here on a verb other than `expect-reports` is taken as `expect-screens`, so a new verb
    // needs its own branch above.
    const bool isReports = verb == "expect-reports";
    // std::stoi throws on text that is no number or too large; IsCount accepts only what fits the
    // same int.
    const int expected = std::stoi(args[0]);
    const int actual = isReports ? Reports() : Screens();
    if (actual == expected) return true;
    failure = "games " + std::string(verb) + ": " + std::to_string(actual) + (isReports ? " reports" : " screens") +
              " so far, expected " + std::to_string(expected);
    return false;
}

void HeadlessGames::Dump(std::ostream& out) const
{
    for (const Call& call : _calls) {
        switch (call.kind) {
        case Call::Kind::SignIn:
            out << "{\"call\":\"sign-in\",\"prompt\":" << TrueFalse(call.mayPrompt) << ",\"answer\":\""
                << StatusName(call.answer) << "\"}\n";
            break;
        case Call::Kind::Score:
            out << "{\"call\":\"report-score\",\"leaderboard\":" << JsonString(call.id) << ",\"score\":" << call.score
                << ",\"taken\":" << TrueFalse(call.isTaken) << "}\n";
            break;
        case Call::Kind::Progress:
            out << "{\"call\":\"report-progress\",\"achievement\":" << JsonString(call.id)
                << ",\"progress\":" << ProgressText(call.progress) << ",\"taken\":" << TrueFalse(call.isTaken) << "}\n";
            break;
        case Call::Kind::Leaderboard:
            out << "{\"call\":\"show-leaderboard\",\"leaderboard\":" << JsonString(call.id) << "}\n";
            break;
        case Call::Kind::Achievements: out << "{\"call\":\"show-achievements\"}\n"; break;
        }
    }
    // Printed even when no call was recorded, so the state is always the last line.
    out << "{\"signedIn\":" << TrueFalse(_isSignedIn) << ",\"waiting\":" << _gate.Waiting() << "}\n";
}

}  // namespace zarnavo::platform::headless
