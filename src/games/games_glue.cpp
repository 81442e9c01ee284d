#include "games/games_glue.h"
#include "platform/behaviour.h"
#include "platform/deployment.h"
#include "platform/games_services.h"
#include "platform/secure_prefs.h"
#include "platform/services.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace zarnavo::games {

namespace {

using platform::SignInInteractivity;
using platform::SignInStatus;

// The progress that unlocks an achievement.
constexpr double UNLOCKED = 100.0;

// The stored total wins as the leaderboard gets it. Earlier versions stored it as an int; a total
// past the int range reads only as a long, so the larger reading is the right one.
std::int64_t BestTotal(const platform::SecurePrefs& prefs)
{
    return std::max(prefs.GetLong(KEY_WIN_ALL, 0), std::int64_t{prefs.GetInt(KEY_WIN_ALL, 0)});
}

}  // namespace

GamesGlue::GamesGlue(platform::Services& s, platform::Behaviour& owner) : services(s), _owner(owner) {}

// A cancelled or failed sign-in leaves the screen unopened and says nothing.
void GamesGlue::SignInThen(std::function<void()> show)
{
    if (IsSignedIn()) {
        show();
        return;
    }
    services.games.SignIn(SignInInteractivity::CanPrompt)
        .Then(_owner.GetNode(), [this, show = std::move(show)](const SignInStatus& status) {
            if (status != SignInStatus::Success) return;
            ReportScore(BestTotal(services.prefs));
            show();
        });
}

void GamesGlue::SignInSilently()
{
    services.games.SignIn(SignInInteractivity::NoPrompt).Then(_owner.GetNode(), [this](const SignInStatus& status) {
        if (status != SignInStatus::Success) return;
        ReportScore(BestTotal(services.prefs));
        services.prefs.SetString(KEY_AUTHENTICATED, "True");
    });
}

bool GamesGlue::IsSignedIn() const
{
    return services.games.IsSignedIn();
}

void GamesGlue::ShowLeaderboard()
{
    SignInThen([this] { services.games.ShowLeaderboard(services.deployment.leaderboardTotalWins); });
}

void GamesGlue::ShowAchievements()
{
    SignInThen([this] { services.games.ShowAchievements(); });
}

void GamesGlue::ReportScore(std::int64_t total)
{
    services.games.ReportScore(total, services.deployment.leaderboardTotalWins);
}

void GamesGlue::ReportAchievement(const std::string& id)
{
    services.games.ReportProgress(id, UNLOCKED);
}

}  // namespace zarnavo::games
