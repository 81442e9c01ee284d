#include "engine/game.h"
#include "notifications/utilities.h"
#include "platform/permissions.h"

namespace zarnavo::engine {

// Asks for the permission to post notifications at every start, and waits, a frame at a time,
// while the player has yet to answer. The answer is neither stored nor acted upon: the checks of
// the free-credits and settings popups ask again when they need to know.
platform::Sequence Game::RequestNotificationPermission()
{
    const auto request = services.permissions.RequestNotificationPermission();
    while (request != nullptr && request->Status() == platform::PermissionStatus::RequestPending) {
        co_await platform::NextFrame();
    }
}

bool Game::HasNotificationPermission() const
{
    return services.permissions.HasUserAuthorizedPermission(platform::POST_NOTIFICATIONS);
}

void Game::OpenNotificationSettings()
{
    notifications::Utilities::OpenNotificationSettings(services.javaBridge);
}

}  // namespace zarnavo::engine
