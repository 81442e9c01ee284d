#include "notifications/notifications.h"
#include "notifications/utilities.h"
#include "platform/permissions.h"
#include "platform/services.h"

namespace zarnavo::notifications {

// Asks for the permission to post notifications at every start, and waits, a frame at a time,
// while the player has yet to answer. The answer is neither stored nor acted upon: the checks of
// the free-credits and settings popups ask again when they need to know.
platform::Sequence Notifications::RequestNotificationPermission()
{
    const auto request = services.permissions.RequestNotificationPermission();
    while (request != nullptr && request->Status() == platform::PermissionStatus::RequestPending) {
        co_await platform::NextFrame();
    }
}

bool Notifications::HasNotificationPermission() const
{
    return services.permissions.HasUserAuthorizedPermission(platform::POST_NOTIFICATIONS);
}

void Notifications::OpenNotificationSettings()
{
    Utilities::OpenNotificationSettings(services.javaBridge);
}

}  // namespace zarnavo::notifications
