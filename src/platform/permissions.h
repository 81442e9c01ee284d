#pragma once

#include <memory>
#include <string_view>

namespace zarnavo::platform {

// Where the app stands with the permission to post notifications, numbered as the phone's
// notification service numbers it.
enum class PermissionStatus : int {
    NotRequested = 0,
    Allowed = 1,
    Denied = 2,
    DeniedDontAskAgain = 3,
    RequestPending = 4,
    NotificationsBlockedForApp = 5,
};

// A request for the notification permission: made, it asks the system; its status moves on from
// RequestPending once the player has answered (at once when the system answers without asking).
class PermissionRequest {
public:
    virtual ~PermissionRequest() = default;
    virtual PermissionStatus Status() const = 0;
};

// The system's permissions of the app: whether one is held, and the request for the one to post
// notifications, which shows the system's prompt when the player has yet to decide.
class Permissions {
public:
    virtual ~Permissions() = default;

    // True when the app holds the permission of that name (such as POST_NOTIFICATIONS).
    virtual bool HasUserAuthorizedPermission(std::string_view permission) const = 0;
    // Asks the system for the permission to post notifications; never null.
    virtual std::shared_ptr<PermissionRequest> RequestNotificationPermission() = 0;
};

// The permission to post notifications.
inline constexpr std::string_view POST_NOTIFICATIONS = "android.permission.POST_NOTIFICATIONS";

}  // namespace zarnavo::platform
