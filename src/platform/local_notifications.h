#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// The phone's local-notification service: notifications the game schedules for a wall-clock time,
// shown by the system even while the game is closed, on channels the game registers; and the
// request for the permission to post them.

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    std::string group;
    int importance = 3;  // none 0, low 2, default 3, high 4
    bool canBypassDnd = false;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    std::vector<std::int64_t> vibrationPattern;
    int lockScreenVisibility = 0;  // secret -1, private 0, public 1
};

struct NotificationRecord {
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string largeIcon;
    LocalTime fireTime{};
    // What the game leaves at zero, false or empty.
    std::int64_t repeatIntervalSeconds = 0;
    int number = 0;
    bool shouldAutoCancel = false;
    bool usesStopwatch = false;
    std::string group;
    bool groupSummary = false;
    std::string sortKey;
    std::string intentData;
    bool showTimestamp = false;
    bool showInForeground = false;
};

enum class NotificationStatus : int { Unavailable = -1, Unknown = 0, Scheduled = 1, Delivered = 2 };

enum class PermissionStatus : int {
    NotRequested = 0,
    Allowed = 1,
    Denied = 2,
    DeniedDontAskAgain = 3,
    RequestPending = 4,
    NotificationsBlockedForApp = 5,
};

// A request for the notification permission: made, it asks the system; its status moves on from
// RequestPending once the player has answered.
class PermissionRequest {
public:
    virtual ~PermissionRequest() = default;
    virtual PermissionStatus Status() const = 0;
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    virtual void RegisterNotificationChannel(const NotificationChannel& channel) = 0;
    virtual NotificationStatus CheckScheduledNotificationStatus(int id) = 0;
    // Withdraws a scheduled or shown notification.
    virtual void CancelNotification(int id) = 0;
    virtual void UpdateScheduledNotification(int id, const NotificationRecord& record, std::string_view channel) = 0;
    virtual void SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel,
                                                int id) = 0;
    // Asks the system for the permission to post notifications.
    virtual std::shared_ptr<PermissionRequest> RequestNotificationPermission() = 0;
};

// The system's permissions of the app, by their names.
class Permissions {
public:
    virtual ~Permissions() = default;
    virtual bool HasUserAuthorizedPermission(std::string_view permission) const = 0;
};

// The permission to post notifications.
inline constexpr std::string_view POST_NOTIFICATIONS = "android.permission.POST_NOTIFICATIONS";

}  // namespace zarnavo::platform
