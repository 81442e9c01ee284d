#include "engine/game.h"

namespace zarnavo::engine {

// Asks for the permission to post notifications.
void Game::RequestNotificationPermission() {}

}  // namespace zarnavo::engine
