#include "engine/game.h"

namespace zarnavo::engine {

// Asks for the permission to post notifications.
platform::Sequence Game::RequestNotificationPermission()
{
    co_return;
}

bool Game::HasNotificationPermission() const
{
    return false;
}

void Game::OpenNotificationSettings() {}

}  // namespace zarnavo::engine
