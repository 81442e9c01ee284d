#pragma once

#include "platform/clock.h"
#include "platform/permissions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform {

// The phone's local-notification service: notifications the game schedules for a wall-clock time,
// shown by the system even while the game is closed, on channels the game registers. The
// permission to post them is asked for and checked through Permissions (platform/permissions.h).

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
    // The instant it fires, where the game knows it: a notification due a span of time from now.
    // The wall clock alone cannot tell it in the hour a clock goes back, which it shows twice.
    std::optional<UtcTime> fireInstant;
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

// When a record fires: its instant, else the one its local fire time names.
inline UtcTime FireInstantOf(const NotificationRecord& record)
{
    return record.fireInstant.value_or(ToUtc(record.fireTime));
}

enum class NotificationStatus : int { Unavailable = -1, Unknown = 0, Scheduled = 1, Delivered = 2 };

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;

    virtual void RegisterNotificationChannel(const NotificationChannel& channel) = 0;
    virtual NotificationStatus CheckScheduledNotificationStatus(int id) = 0;
    // Withdraws a scheduled or shown notification.
    virtual void CancelNotification(int id) = 0;
    virtual void UpdateScheduledNotification(int id, const NotificationRecord& record, std::string_view channel) = 0;
    virtual void SendNotificationWithExplicitID(const NotificationRecord& record, std::string_view channel, int id) = 0;
};

}  // namespace zarnavo::platform
