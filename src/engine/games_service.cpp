#include "engine/game.h"

namespace zarnavo::engine {

// The games-service client arrives with its own issue; until then the player is never signed in.
void Game::SignInSilently() {}

bool Game::IsSignedIn() const
{
    return false;
}

// The leaderboard button: the service's leaderboard screen, signing in first when needed.
void Game::OnLeaderBoard() {}

// The achievements button: the service's achievements screen, signing in first when needed.
void Game::OnAchievement() {}

void Game::ReportScore(std::int64_t total)
{
    static_cast<void>(total);
}

void Game::ReportAchievement(const std::string& id)
{
    static_cast<void>(id);
}

}  // namespace zarnavo::engine
