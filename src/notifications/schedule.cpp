#include "notifications/notifications.h"
#include "platform/clock.h"
#include "platform/local_notifications.h"
#include "platform/random.h"
#include "platform/secure_prefs.h"
#include "platform/services.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace zarnavo::notifications {

namespace {

using namespace std::chrono;

constexpr std::string_view CHANNEL = "default_channel";
constexpr std::string_view SMALL_ICON = "icon_0";
constexpr std::string_view LARGE_ICON = "icon_1";
// The latest fire time: the last second of the last day a four-digit year can name.
constexpr platform::LocalTime LATEST = local_days{year{9999} / 12 / 31} + hours{23} + minutes{59} + seconds{59};
// Where a fire date text holds the year of a greeting that comes every year.
constexpr std::string_view EVERY_YEAR = "xxxx";

// A greeting on a calendar day: "YYYY-MM-DD", or "xxxx-MM-DD" for every year.
struct DatedEntry {
    int id;
    std::string_view fireDate;
    std::string_view title;
    std::string_view message;
};

// A reminder a number of seconds after this start.
struct DelayedEntry {
    int id;
    std::int64_t delaySecond;
    std::string_view title;
    std::string_view message;
};

// The holidays: every year first, then the dated ones of 2024 and 2025.
constexpr std::array<DatedEntry, 16> HOLIDAYS{{
    {1001, "xxxx-01-01", "Lucky New Year🎉!", "Play 💎Zarnavo!"},
    {1002, "xxxx-02-14", "Happy Valentine's Day💝!", "Play 💎Zarnavo!"},
    {1003, "xxxx-03-17", "Happy St. Patrick's Day🍀!!", "🍀🍀Tap to Play 💎Zarnavo!"},
    {1004, "xxxx-07-04", "Play 💎Zarnavo🎰 and celebrate this 4th of July!", "🎰Tap to Play 💎Zarnavo!"},
    {1005, "xxxx-10-31", "💎Zarnavo wishes scary BIG win in this Halloween🎃!", "🎰Tap to Play 💎Zarnavo!"},
    {1006, "xxxx-12-24", "We hope your Christmas🎁 be lucky with 💎Zarnavo🎰!", "🎰Tap to Play 💎Zarnavo!"},
    {2401, "2024-02-10", "Happy Lunar New Year🎆 with 💎Zarnavo🎰!", "🎰Tap to Play 💎Zarnavo!"},
    {2402, "2024-03-31", "Happy Easter🐣!", "Now open and play 💎Zarnavo🎰!"},
    {2403, "2024-05-12", "💐Happy Mother's Day!!", "Let's make big luck with 💎Zarnavo🎰!"},
    {2404, "2024-06-16", "👔Happy Father's Day!!", "Your dream will come true with 💎Zarnavo🎰!"},
    {2405, "2024-11-28", "Happy Thanksgiving🎁!", "Come and play 💎Zarnavo🎰!"},
    {2501, "2025-01-29", "Happy Lunar New Year🎆 with 💎Zarnavo🎰!", "🎰Tap to Play 💎Zarnavo!"},
    {2502, "2025-04-20", "Happy Easter🐣!", "Now open and play 💎Zarnavo🎰!"},
    {2503, "2025-05-11", "💐Happy Mother's Day!!", "Let's make big luck with 💎Zarnavo🎰!"},
    {2504, "2025-06-15", "👔Happy Father's Day!!", "Your dream will come true with 💎Zarnavo🎰!"},
    {2505, "2025-11-27", "Happy Thanksgiving🎁!", "Come and play 💎Zarnavo🎰!"},
}};

// The reminders for a player who stays away: 3, 5, 7, 15, 30, 60 and 90 days.
constexpr std::array<DelayedEntry, 7> REMINDERS{{
    {203, 259200, "💸Time for a BIG WIN!", "Play 💎Zarnavo!"},
    {205, 432000, "🎲Feeling lucky?", "Come & Play 💎Zarnavo!"},
    {207, 604800, "💰FREE CREDITS are ready!", "Come & Play 💎Zarnavo🎰!"},
    {215, 1296000, "Let's enjoy lucky cherries🍒 and diamonds💎 with 💎Zarnavo!", "🎰Tap to Play 💎Zarnavo!"},
    {301, 2592000, "🎰ALL REELS are ready to SPIN!", "Play 💎Zarnavo!"},
    {302, 5184000, "🍒Time to SPIN for a BIG WIN!", "Play 💎Zarnavo!"},
    {303, 7776000, "7️⃣7️⃣7️⃣WIN Triple Sevens NOW!", "Play 💎Zarnavo!"},
}};

constexpr std::string_view HOURLY_TITLE = "⏰Hourly Free Credits🎁 are now available!!";
constexpr std::string_view DAILY_TITLE = "⏰Daily Free Credits🎁 are ready!";

// Reads "YYYY-MM-DD" as a local calendar day; nothing for any other text or a day that does not exist.
std::optional<local_days> ParseFireDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [text](std::size_t at, std::size_t width) {
        const auto value = platform::ParseDecimal(text.substr(at, width), 0, 9999);
        return value && text.substr(at, width).find('-') == std::string_view::npos ? value : std::nullopt;
    };
    const auto y = number(0, 4);
    const auto m = number(5, 2);
    const auto d = number(8, 2);
    if (!y || !m || !d) return std::nullopt;
    const year_month_day date{year{static_cast<int>(*y)}, month{static_cast<unsigned>(*m)},
                              day{static_cast<unsigned>(*d)}};
    if (!date.ok()) return std::nullopt;
    return local_days{date};
}

// The same wall-clock time a year later; 29 February becomes 28 February.
platform::LocalTime NextYear(platform::LocalTime time)
{
    const local_days day = floor<days>(time);
    year_month_day date = year_month_day{day} + years{1};
    if (!date.ok()) date = year_month_day{date.year() / date.month() / last};
    return local_days{date} + (time - day);
}

platform::NotificationRecord MakeRecord(std::string_view title, std::string_view message, platform::LocalTime fireTime)
{
    platform::NotificationRecord record;
    record.title = std::string(title);
    record.text = std::string(message);
    record.smallIcon = std::string(SMALL_ICON);
    record.largeIcon = std::string(LARGE_ICON);
    record.fireTime = fireTime;
    return record;
}

// Schedules a notification for an instant, in the local wall-clock time it has there. One already
// shown is taken out of the shade first.
void ScheduleAt(platform::LocalNotifications& notifications, int id, platform::UtcTime instant, std::string_view title,
                std::string_view message);

// Hands the record over: an entry still waiting is updated in place, any other is scheduled anew
// under its id.
void Issue(platform::LocalNotifications& notifications, platform::NotificationStatus status, int id,
           const platform::NotificationRecord& record)
{
    if (status == platform::NotificationStatus::Scheduled) {
        notifications.UpdateScheduledNotification(id, record, CHANNEL);
    } else {
        notifications.SendNotificationWithExplicitID(record, CHANNEL, id);
    }
}

}  // namespace

Notifications::Notifications(platform::Services& s, NotificationStage stage) : services(s), _stage(std::move(stage)) {}

// Registers the one channel every notification goes to; at every start, before the schedule.
void Notifications::RegisterNotificationChannel()
{
    platform::NotificationChannel channel;
    channel.id = std::string(CHANNEL);
    channel.name = "Default Channel";
    channel.description = "Generic notifications";
    channel.importance = 3;
    channel.lockScreenVisibility = 0;
    services.notifications.RegisterNotificationChannel(channel);
}

// Schedules a greeting on a calendar day at a drawn time between 12:00 and 20:59 local time. A
// yearly one goes to this year's day, or next year's once this year's has gone; a dated one whose
// time has passed is not scheduled at all. One already shown is taken out of the shade first.
void Notifications::SendNotification(int id, std::string_view fireDate, std::string_view title,
                                     std::string_view message)
{
    auto& notifications = services.notifications;
    const auto status = notifications.CheckScheduledNotificationStatus(id);
    if (status == platform::NotificationStatus::Delivered) notifications.CancelNotification(id);

    const platform::LocalTime now = services.clock.LocalNow();
    const local_days today = floor<days>(now);
    std::string date(fireDate);
    const std::size_t yearAt = date.find(EVERY_YEAR);
    const bool isYearly = yearAt != std::string::npos;
    if (isYearly) {
        date.replace(yearAt, EVERY_YEAR.size(), std::to_string(static_cast<int>(year_month_day{today}.year())));
    }
    const auto day = ParseFireDate(date);
    if (!day) return;

    const int hour = services.random.Range(12, 21);
    const int minute = services.random.Range(0, 60);
    platform::LocalTime fireTime = *day + hours{hour} + minutes{minute};
    if (isYearly) {
        // On the day itself the greeting stays, even when its drawn time has already gone.
        if (*day < today) fireTime = NextYear(fireTime);
    } else if (fireTime < now) {
        return;
    }
    Issue(notifications, status, id, MakeRecord(title, message, fireTime));
}

// Schedules a notification `delaySecond` seconds from now on the local wall clock (a reminder
// after days away comes at the time of day the player left); a delay below one second schedules
// nothing and leaves any earlier one as it is.
void Notifications::SendNotification(int id, std::int64_t delaySecond, std::string_view title, std::string_view message)
{
    if (delaySecond < 1) return;
    auto& notifications = services.notifications;
    const auto status = notifications.CheckScheduledNotificationStatus(id);
    if (status == platform::NotificationStatus::Delivered) notifications.CancelNotification(id);

    const platform::LocalTime now = services.clock.LocalNow();
    // A delay past the last day a calendar date can name waits until then.
    const std::int64_t room = duration_cast<seconds>(LATEST - now).count();
    const platform::LocalTime fireTime = delaySecond < room ? now + seconds{delaySecond} : LATEST;
    Issue(notifications, status, id, MakeRecord(title, message, fireTime));
}

// Schedules the notice of a bonus that is back at `instant`: at that moment, whatever the local
// clock does in between (a wall-clock delay would be an hour off across a change to or from summer
// time); nothing, and any earlier one left as it is, when that is less than a second away.
void Notifications::SendNotification(int id, platform::UtcTime instant, std::string_view title,
                                     std::string_view message)
{
    const std::int64_t delaySecond = duration_cast<seconds>(instant - services.clock.UtcNow()).count();
    if (delaySecond < 1) return;
    ScheduleAt(services.notifications, id, instant, title, message);
}

namespace {

void ScheduleAt(platform::LocalNotifications& notifications, int id, platform::UtcTime instant, std::string_view title,
                std::string_view message)
{
    const auto status = notifications.CheckScheduledNotificationStatus(id);
    if (status == platform::NotificationStatus::Delivered) notifications.CancelNotification(id);
    platform::NotificationRecord record = MakeRecord(title, message, platform::ToLocal(instant));
    record.fireInstant = instant;
    Issue(notifications, status, id, record);
}

}  // namespace

// Issues the whole schedule of this start, in order: the holidays, the reminders, and the notices
// of free credits that are not back yet. Called last in the start-up.
void Notifications::SendNotifications()
{
    for (const DatedEntry& entry : HOLIDAYS) SendNotification(entry.id, entry.fireDate, entry.title, entry.message);
    for (const DelayedEntry& entry : REMINDERS) {
        SendNotification(entry.id, entry.delaySecond, entry.title, entry.message);
    }

    // The free credits' notices fire when the bonus is back, however the local clock moves till then.
    if (const auto back = _stage.hourlyBack()) {
        SendNotification(
            101, *back, HOURLY_TITLE,
            "💎" + std::to_string(_stage.hourlyReward) + " Free Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
    }
    if (const auto back = _stage.dailyBack()) {
        SendNotification(
            102, *back, DAILY_TITLE,
            "💎" + std::to_string(_stage.dailyReward) + " Bonus Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
    }
}

}  // namespace zarnavo::notifications
