#include "engine/game.h"
#include "platform/deployment.h"
#include "platform/games_services.h"
#include "platform/secure_prefs.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace zarnavo::engine {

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

// Runs `show` (which opens one of the service's screens) at once while the player is signed in;
// otherwise asks the service to sign in, prompting if it must, and on success sends the stored
// total and then runs `show`. A cancelled or failed sign-in leaves the screen unopened and says
// nothing.
void SignInThen(Game& game, std::function<void()> show)
{
    if (game.IsSignedIn()) {
        show();
        return;
    }
    game.services.games.SignIn(SignInInteractivity::CanPrompt)
        .Then(game.GetNode(), [&game, show = std::move(show)](const SignInStatus& status) {
            if (status != SignInStatus::Success) return;
            game.ReportScore(BestTotal(game.services.prefs));
            show();
        });
}

}  // namespace

// Start-up: signs in without any prompt. A player the service already knows is signed in again and
// the stored total is sent; anyone else plays signed out, without a word.
void Game::SignInSilently()
{
    services.games.SignIn(SignInInteractivity::NoPrompt).Then(GetNode(), [this](const SignInStatus& status) {
        if (status != SignInStatus::Success) return;
        ReportScore(BestTotal(services.prefs));
        services.prefs.SetString(KEY_AUTHENTICATED, BoolText(true));
    });
}

bool Game::IsSignedIn() const
{
    return services.games.IsSignedIn();
}

void Game::OnLeaderBoard()
{
    PlaySound(buttonSound, 1.0f, 0.0f);
    SignInThen(*this, [this] { services.games.ShowLeaderboard(services.deployment.leaderboardTotalWins); });
}

void Game::OnAchievement()
{
    PlaySound(buttonSound, 1.0f, 0.0f);
    SignInThen(*this, [this] { services.games.ShowAchievements(); });
}

// The reports are sent without waiting: the game plays the same whatever the service answers.
void Game::ReportScore(std::int64_t total)
{
    services.games.ReportScore(total, services.deployment.leaderboardTotalWins);
}

void Game::ReportAchievement(const std::string& id)
{
    services.games.ReportProgress(id, UNLOCKED);
}

}  // namespace zarnavo::engine
