/*
 * Stands in for a games service in scripted runs: it records each call the game makes and answers
 * sign-ins and reports with what the script has set. Answers go through the gate, so a script can
 * hold them back and release them later. Whether a report is taken depends on the signed-in flag,
 * which a successful sign-in raises only when its answer is given. The expect verbs count the
 * recorded calls, and the dump prints them in order, followed by the current state.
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

// Used in both directions, to read the script's word and to print the answer in the dump, so the
// two spellings can't drift apart.
constexpr WordMap<SignInStatus, 3> SIGN_IN_WORDS{{
    {SignInStatus::Success, "success"},
    {SignInStatus::Cancelled, "cancelled"},
    {SignInStatus::Failed, "failed"},
}};

bool IsCount(std::span<const std::string> args)
{
    // The whole text must be a number that fits an int: "3" passes, while "3x" stops early, "-1"
    // is below zero, and "+3", an empty text or an overflow fail to parse.
    int count = 0;
    const std::string& text = args[0];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc{} && end == text.data() + text.size() && count >= 0;
}

// A progress as JSON: a number, or null for one that is not finite.
std::string ProgressText(double progress)
{
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(progress)) return "null";
    std::ostringstream text;
    // The stream's default precision keeps six significant digits, so 33.3333333 prints as
    // 33.3333.
    text << progress;
    return text.str();
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

constinit const ScriptVerb HeadlessGames::VERBS[]{
    AnswerGate::HOLD<&HeadlessGames::_gate>,
    AnswerGate::RELEASE<&HeadlessGames::_gate>,
    {.verb = "sign-in",
     .minArgs = 1,
     .maxArgs = 1,
     .run = Verb<&HeadlessGames::OnSignIn>,
     .words = SIGN_IN_WORDS.Words()},
    {"expect-reports", "a count of 0 or more", 1, 1, false, &IsCount, Verb<&HeadlessGames::OnExpectReports>},
    {"expect-screens", "a count of 0 or more", 1, 1, false, &IsCount, Verb<&HeadlessGames::OnExpectScreens>},
};

constinit const ScriptVerbTable HeadlessGames::TABLE{"games", VERBS};

// The function `answer` runs when the gate lets the answer through, not when the game asks.
// Whatever must be fixed at the time of the call has to be captured by value beforehand.
template <class T>
Pending<T> HeadlessGames::Answer(std::function<T()> answer)
{
    auto [pending, resolver] = Resolver<T>::Make(_poster);
    _gate.Answer([resolver = std::move(resolver), answer = std::move(answer)] { resolver.Resolve(answer()); });
    return pending;
}

Pending<SignInStatus> HeadlessGames::SignIn(SignInInteractivity interactivity)
{
    // Copied now, so a later `sign-in` verb changes only the sign-ins that follow, even while this
    // one is held.
    const SignInStatus status = _signInAnswer;
    _calls.push_back(
        {.kind = Call::Kind::SignIn, .mayPrompt = interactivity == SignInInteractivity::CanPrompt, .answer = status});
    return Answer<SignInStatus>([this, status] {
        // Set on delivery: a report made while a successful first sign-in is still held is
        // refused. A cancelled or failed answer leaves the flag as it was, so it does not sign the
        // player out.
        if (status == SignInStatus::Success) _isSignedIn = true;
        return status;
    });
}

Pending<bool> HeadlessGames::ReportScore(std::int64_t score, std::string_view leaderboardId)
{
    _calls.push_back(
        {.kind = Call::Kind::Score, .id = std::string(leaderboardId), .score = score, .isTaken = _isSignedIn});
    // Captures the flag as recorded in the call, so the answer agrees with the dump even if a
    // sign-in completes in between.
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
    // Refused reports count too: two scores and one progress give 3, whether or not they were
    // taken.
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

void HeadlessGames::OnSignIn(std::span<const std::string> args)
{
    _signInAnswer = SIGN_IN_WORDS.Find(args[0]);
}

bool HeadlessGames::OnExpectReports(std::span<const std::string> args, std::string& failure)
{
    return Expect("expect-reports", Reports(), " reports", args, failure);
}

bool HeadlessGames::OnExpectScreens(std::span<const std::string> args, std::string& failure)
{
    return Expect("expect-screens", Screens(), " screens", args, failure);
}

bool HeadlessGames::Expect(std::string_view verb, int actual, std::string_view what, std::span<const std::string> args,
                           std::string& failure)
{
    // Relies on `IsCount` having accepted the text, as `stoi` throws on anything that isn't a
    // number in range.
    const int expected = std::stoi(args[0]);
    if (actual == expected) return true;
    failure = "games " + std::string(verb) + ": " + std::to_string(actual) + std::string(what) + " so far, expected " +
              std::to_string(expected);
    return false;
}

void HeadlessGames::Dump(std::ostream& out) const
{
    for (const Call& call : _calls) {
        switch (call.kind) {
        case Call::Kind::SignIn:
            out << "{\"call\":\"sign-in\",\"prompt\":" << TrueFalse(call.mayPrompt) << ",\"answer\":\""
                << SIGN_IN_WORDS.Name(call.answer) << "\"}\n";
            break;
        case Call::Kind::Score:
            // Ids come from the game, so they go through `JsonString`; the words written directly
            // are fixed.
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
    out << "{\"signedIn\":" << TrueFalse(_isSignedIn) << ",\"waiting\":" << _gate.Waiting() << "}\n";
}

}  // namespace zarnavo::platform::headless
