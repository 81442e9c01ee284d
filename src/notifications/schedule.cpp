#include "engine/game.h"

namespace zarnavo::engine {

// Registers the notification channel; the notification service arrives later.
void Game::RegisterNotificationChannel() {}

void Game::SendNotification(int id, std::string_view fireDate, std::string_view title, std::string_view message)
{
    static_cast<void>(id);
    static_cast<void>(fireDate);
    static_cast<void>(title);
    static_cast<void>(message);
}

void Game::SendNotification(int id, std::int64_t delaySecond, std::string_view title, std::string_view message)
{
    static_cast<void>(id);
    static_cast<void>(delaySecond);
    static_cast<void>(title);
    static_cast<void>(message);
}

// Issues the local notification schedule of this start.
void Game::SendNotifications() {}

}  // namespace zarnavo::engine
