#pragma once

#include "platform/completions.h"
#include "platform/games_services.h"
#include "platform/headless/script_verbs.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::platform::headless {

// The games service as a scriptable fake, `games` in play scripts. A sign-in answers as the script
// last said when the game asks (`games sign-in success|cancelled|failed`; success by default), and
// a success leaves the player signed in. Reports are taken while signed in. Every answer goes
// through the gate (`games hold`, `games release N`). `dump games` prints the sign-ins, the reports
// and the screens opened, in the order the game asked, then the state; `games expect-reports N` and
// `games expect-screens N` check how many reports were sent and screens opened so far.
class HeadlessGames final : public GamesServices, public ScriptableFake {
public:
    explicit HeadlessGames(CompletionQueue::Poster poster) : _poster(std::move(poster)) {}

    Pending<SignInStatus> SignIn(SignInInteractivity interactivity) override;
    bool IsSignedIn() const override { return _isSignedIn; }
    Pending<bool> ReportScore(std::int64_t score, std::string_view leaderboardId) override;
    Pending<bool> ReportProgress(std::string_view achievementId, double progress) override;
    void ShowLeaderboard(std::string_view leaderboardId) override;
    void ShowAchievements() override;

    static const ScriptVerbTable TABLE;
    const ScriptVerbTable& Table() const override { return TABLE; }
    void Dump(std::ostream& out) const override;

    // What the game asked, in order.
    struct Call {
        enum class Kind { SignIn, Score, Progress, Leaderboard, Achievements };
        Kind kind = Kind::SignIn;
        std::string id{};        // the leaderboard or achievement
        std::int64_t score = 0;  // a score
        double progress = 0.0;   // a progress
        bool mayPrompt = false;  // a sign-in: with the prompt
        SignInStatus answer{};   // a sign-in: how it answers
        bool isTaken = false;    // a report: sent while signed in
    };
    const std::vector<Call>& Calls() const { return _calls; }
    // Drops the record of the calls so far (a long run keeps its memory flat).
    void ForgetCalls() { _calls.clear(); }
    // The reports and the screens among them.
    int Reports() const;
    int Screens() const;

    // How the next sign-ins answer.
    void SetSignInAnswer(SignInStatus status) { _signInAnswer = status; }

private:
    // The script's side: one member per verb of VERBS.
    static const ScriptVerb VERBS[];
    void OnSignIn(std::span<const std::string> args);
    bool OnExpectReports(std::span<const std::string> args, std::string& failure);
    bool OnExpectScreens(std::span<const std::string> args, std::string& failure);
    // Whether `actual` (of `what`) is the count the verb expects.
    static bool Expect(std::string_view verb, int actual, std::string_view what, std::span<const std::string> args,
                       std::string& failure);

    template <class T>
    Pending<T> Answer(std::function<T()> answer);

    CompletionQueue::Poster _poster;
    AnswerGate _gate;
    std::vector<Call> _calls;
    SignInStatus _signInAnswer = SignInStatus::Success;
    bool _isSignedIn = false;
};

}  // namespace zarnavo::platform::headless
