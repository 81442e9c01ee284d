#pragma once

#include "platform/clock.h"
#include "platform/sequence.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zarnavo::platform {
struct Services;
}

namespace zarnavo::notifications {

// What the schedule asks its game for at the time it issues the set: the free credits are the
// game's, and their notices are part of the set.
struct NotificationStage {
    // When the hourly and the daily free credits are back; none for one that is ready now.
    std::function<std::optional<platform::UtcTime>()> hourlyBack;
    std::function<std::optional<platform::UtcTime>()> dailyBack;
    // The credits each of them pays, as its notice names them.
    int hourlyReward = 0;
    int dailyReward = 0;
};

// The local notifications of the game: the one channel, the schedule of greetings, reminders and
// free-credit notices issued at every start, and the permission to post them, asked for at start
// and checked by the popups.
class Notifications {
public:
    Notifications(platform::Services& services, NotificationStage stage);

    // Registers the one channel every notification goes to; at every start, before the schedule.
    void RegisterNotificationChannel();
    // Asks for the notification permission and waits, frame by frame, while the answer is pending.
    platform::Sequence RequestNotificationPermission();
    // One entry on a calendar day ("YYYY-MM-DD", "xxxx" for every year) at a drawn afternoon time,
    // one entry a number of seconds from now, one entry for the moment a bonus is back.
    void SendNotification(int id, std::string_view fireDate, std::string_view title, std::string_view message);
    void SendNotification(int id, std::int64_t delaySecond, std::string_view title, std::string_view message);
    void SendNotification(int id, platform::UtcTime instant, std::string_view title, std::string_view message);
    // The whole set, in order: the holidays, the reminders, and the notices of free credits that
    // are not back yet.
    void SendNotifications();
    // Whether the app may post notifications.
    bool HasNotificationPermission() const;
    // Opens the system's notification settings page of this app; a failure is silent.
    void OpenNotificationSettings();

private:
    platform::Services& services;
    NotificationStage _stage;
};

}  // namespace zarnavo::notifications
