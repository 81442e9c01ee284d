#pragma once

#include "platform/pending.h"

#include <cstdint>
#include <string_view>

namespace zarnavo::platform {

// The platform's games service: the player's account, the leaderboards and the achievements of
// the app, and the service's own screens for them. Every answer reaches the game in the
// completions phase of a later frame, never inside the call that asked.

// Whether a sign-in may show the service's prompt.
enum class SignInInteractivity {
    NoPrompt,   // only an account the service already knows; fails otherwise
    CanPrompt,  // asks the player when the service knows no account
};

// How a sign-in ended.
enum class SignInStatus {
    Success,
    Cancelled,  // the player declined the prompt
    Failed,     // no account known without a prompt, the service unreachable, or any other error
};

class GamesServices {
public:
    virtual ~GamesServices() = default;

    // Signs the local player in; the answer says how it went. A success leaves IsSignedIn true.
    virtual Pending<SignInStatus> SignIn(SignInInteractivity interactivity) = 0;
    // True while the local player is signed in.
    virtual bool IsSignedIn() const = 0;
    // Sends a score to a leaderboard; the service keeps the player's best. The answer says whether
    // the service took it.
    virtual Pending<bool> ReportScore(std::int64_t score, std::string_view leaderboardId) = 0;
    // Sends an achievement's progress in percent; 100 unlocks it. The answer says whether the
    // service took it.
    virtual Pending<bool> ReportProgress(std::string_view achievementId, double progress) = 0;
    // Opens the service's screen of one leaderboard, over the game, while signed in.
    virtual void ShowLeaderboard(std::string_view leaderboardId) = 0;
    // Opens the service's screen of the app's achievements, over the game, while signed in.
    virtual void ShowAchievements() = 0;
};

}  // namespace zarnavo::platform
