#include "engine/game.h"

namespace zarnavo::engine {

// Registers the notification channel; the notification service arrives later.
void Game::RegisterNotificationChannel() {}

// Issues the local notification schedule of this start.
void Game::SendNotifications() {}

}  // namespace zarnavo::engine
