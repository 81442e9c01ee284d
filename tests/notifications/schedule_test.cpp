#include "../engine/scripted_random.h"
#include "../platform/scoped_tz.h"
#include "notifications/notifications.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::NotificationStatus;
using platform::headless::HeadlessNotifications;
using Call = HeadlessNotifications::Call;
using Kind = HeadlessNotifications::Call::Kind;
using zarnavo::testing::ScriptedRandom;

namespace {

// The ids in the order the schedule issues them.
const std::vector<int> ORDER = {1001, 1002, 1003, 1004, 1005, 1006, 2401, 2402, 2403, 2404, 2405, 2501, 2502,
                                2503, 2504, 2505, 203,  205,  207,  215,  301,  302,  303,  101,  102};
const std::vector<int> DATED = {2401, 2402, 2403, 2404, 2405, 2501, 2502, 2503, 2504, 2505};

// A local wall-clock time in Berlin as UTC: these tests run there, so local and UTC differ.
platform::UtcTime BerlinUtc(int y, unsigned mo, unsigned d, int h, int mi)
{
    return platform::ToUtc(local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi});
}

// The game's schedule against the headless service, in Berlin. Each test sets the clock, the draws
// and when the free credits are back, then calls the schedule as the start-up does.
class ScheduleTest : public ::testing::Test {
protected:
    zarnavo::testing::ScopedTz tz{zarnavo::testing::BERLIN};
    platform::MemoryPrefs prefs;
    platform::headless::HeadlessClock clock{BerlinUtc(2025, 3, 1, 10, 0), "C"};
    ScriptedRandom random;
    platform::headless::HeadlessPlatform headless{clock.UtcNow(), prefs, 1, {.clock = &clock, .random = &random}};
    HeadlessNotifications& service = headless.notifications;
    // When each bonus is back, as the game tells it; none while it is ready.
    std::optional<platform::UtcTime> hourlyBack;
    std::optional<platform::UtcTime> dailyBack;
    notifications::Notifications schedule{headless.services,
                                          {
                                              .hourlyBack = [this] { return hourlyBack; },
                                              .dailyBack = [this] { return dailyBack; },
                                              .hourlyReward = 100,
                                              .dailyReward = 1000,
                                          }};

    // Every draw answered alike: each greeting on its day at hour:minute.
    void DrawAlways(int hour, int minute)
    {
        random.Always(12, 21, hour);
        random.Always(0, 60, minute);
    }

    // The bonuses as a first start leaves them: hourly in 10 minutes, daily in an hour.
    void Send()
    {
        hourlyBack = clock.UtcNow() + 10min;
        dailyBack = clock.UtcNow() + 1h;
        schedule.SendNotifications();
    }

    // The local fire time of every entry held, by id.
    std::map<int, std::string> FireTimes() const
    {
        std::map<int, std::string> times;
        for (const auto& [id, entry] : service.Entries()) times[id] = platform::FormatLocalIso(entry.record.fireTime);
        return times;
    }

    // What the game asked of the service about `id`, from call number `from` on.
    std::vector<Kind> KindsFor(int id, std::size_t from) const
    {
        std::vector<Kind> kinds;
        for (std::size_t i = from; i < service.Calls().size(); ++i) {
            if (service.Calls()[i].id == id) kinds.push_back(service.Calls()[i].kind);
        }
        return kinds;
    }
};

TEST_F(ScheduleTest, AStartOnTheFirstOfMarch2025)
{
    DrawAlways(15, 30);
    Send();
    const std::map<int, std::string> expected = {
        // New Year and Valentine's Day have gone this year: next year's.
        {1001, "2026-01-01T15:30:00+01:00"},
        {1002, "2026-02-14T15:30:00+01:00"},
        {1003, "2025-03-17T15:30:00+01:00"},
        {1004, "2025-07-04T15:30:00+02:00"},
        {1005, "2025-10-31T15:30:00+01:00"},
        {1006, "2025-12-24T15:30:00+01:00"},
        // The dated holidays of 2024 and January 2025 are skipped; the rest of 2025 stays.
        {2502, "2025-04-20T15:30:00+02:00"},
        {2503, "2025-05-11T15:30:00+02:00"},
        {2504, "2025-06-15T15:30:00+02:00"},
        {2505, "2025-11-27T15:30:00+01:00"},
        // The reminders keep the wall-clock time of the start, across the change to summer time.
        {203, "2025-03-04T10:00:00+01:00"},
        {205, "2025-03-06T10:00:00+01:00"},
        {207, "2025-03-08T10:00:00+01:00"},
        {215, "2025-03-16T10:00:00+01:00"},
        {301, "2025-03-31T10:00:00+02:00"},
        {302, "2025-04-30T10:00:00+02:00"},
        {303, "2025-05-30T10:00:00+02:00"},
        {101, "2025-03-01T10:10:00+01:00"},
        {102, "2025-03-01T11:00:00+01:00"},
    };
    EXPECT_EQ(FireTimes(), expected);

    // Every entry is asked about in the schedule's order, and each new one scheduled under its id.
    std::vector<int> asked;
    for (const Call& call : service.Calls()) {
        if (call.kind == Kind::Check) asked.push_back(call.id);
        if (call.kind != Kind::Check) {
            EXPECT_EQ(call.kind, Kind::Schedule) << call.id;
        }
    }
    EXPECT_EQ(asked, ORDER);
    for (const auto& [id, entry] : service.Entries()) {
        EXPECT_EQ(entry.channel, "default_channel") << id;
        EXPECT_EQ(entry.record.smallIcon, "icon_0") << id;
        EXPECT_EQ(entry.record.largeIcon, "icon_1") << id;
    }
    EXPECT_EQ(service.Find(101)->record.text, "💎100 Free Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
    EXPECT_EQ(service.Find(102)->record.text, "💎1000 Bonus Credits are ready!\n🎰Tap to Play 💎Zarnavo!");
}

TEST_F(ScheduleTest, AStartIn2026SchedulesNoneOfTheDatedHolidays)
{
    clock.Set(BerlinUtc(2026, 1, 1, 9, 0));
    DrawAlways(12, 0);
    Send();
    for (const int id : DATED) EXPECT_EQ(service.Find(id), nullptr) << id;
    const auto times = FireTimes();
    // New Year's greeting stays on its day, though its time comes later than the start.
    EXPECT_EQ(times.at(1001), "2026-01-01T12:00:00+01:00");
    EXPECT_EQ(times.at(1006), "2026-12-24T12:00:00+01:00");
    for (const int id : {1002, 1003, 1004, 1005, 203, 205, 207, 215, 301, 302, 303, 101, 102}) {
        EXPECT_EQ(times.count(id), 1u) << id;
    }
}

TEST_F(ScheduleTest, ChristmasEveAtTenInTheEveningKeepsTheGreetingOnThatDay)
{
    clock.Set(BerlinUtc(2025, 12, 24, 22, 0));
    // Hours come before minutes, both from the shared generator, one pair per greeting.
    const std::vector<std::pair<int, int>> draws = {{12, 0}, {13, 1}, {14, 2}, {15, 3}, {16, 4}, {20, 59},
                                                    {17, 5}, {17, 5}, {17, 5}, {17, 5}, {17, 5}, {17, 5},
                                                    {17, 5}, {17, 5}, {17, 5}, {18, 6}};
    for (const auto& [hour, minute] : draws) {
        random.Expect(12, 21, hour);
        random.Expect(0, 60, minute);
    }
    Send();
    EXPECT_TRUE(random.Done());
    const auto times = FireTimes();
    // Already past at 20:59, and handed over all the same.
    EXPECT_EQ(times.at(1006), "2025-12-24T20:59:00+01:00");
    EXPECT_EQ(times.at(1001), "2026-01-01T12:00:00+01:00");
    EXPECT_EQ(times.at(1005), "2026-10-31T16:04:00+01:00");
    // Thanksgiving 2025 has gone, and so have all its dated neighbours.
    for (const int id : DATED) EXPECT_EQ(times.count(id), 0u) << id;
}

TEST_F(ScheduleTest, EachEntryIsUpdatedWhileWaitingAndScheduledAnewOnceDelivered)
{
    DrawAlways(15, 30);
    Send();
    // Three days on, the first reminder has come due and is in the shade.
    clock.Set(BerlinUtc(2025, 3, 4, 11, 0));
    ASSERT_EQ(service.StatusOf(203), NotificationStatus::Delivered);
    // St. Patrick's greeting is put in the shade early, by hand.
    service.Deliver(1003);
    std::size_t from = service.Calls().size();
    Send();
    EXPECT_EQ(KindsFor(203, from), (std::vector{Kind::Check, Kind::Cancel, Kind::Schedule}));
    EXPECT_EQ(service.StatusOf(203), NotificationStatus::Scheduled);
    EXPECT_EQ(FireTimes().at(203), "2025-03-07T11:00:00+01:00");
    EXPECT_EQ(KindsFor(205, from), (std::vector{Kind::Check, Kind::Update}));
    EXPECT_EQ(FireTimes().at(205), "2025-03-09T11:00:00+01:00");
    EXPECT_EQ(KindsFor(1003, from), (std::vector{Kind::Check, Kind::Cancel, Kind::Schedule}));
    EXPECT_EQ(service.StatusOf(1003), NotificationStatus::Scheduled);

    // A dated greeting shown on its day and issued the day after: out of the shade, not scheduled.
    clock.Set(BerlinUtc(2025, 4, 21, 9, 0));
    ASSERT_EQ(service.StatusOf(2502), NotificationStatus::Delivered);
    from = service.Calls().size();
    Send();
    EXPECT_EQ(KindsFor(2502, from), (std::vector{Kind::Check, Kind::Cancel}));
    EXPECT_EQ(service.Find(2502), nullptr);
    // One that was never shown and has gone is left alone.
    EXPECT_EQ(KindsFor(2401, from), (std::vector{Kind::Check}));
}

TEST_F(ScheduleTest, AnUnavailableServiceGetsEveryEntryScheduledAnew)
{
    DrawAlways(15, 30);
    Send();
    service.SetAvailable(false);
    const std::size_t from = service.Calls().size();
    Send();
    for (const int id : ORDER) {
        const auto kinds = KindsFor(id, from);
        if (kinds.size() > 1) {
            EXPECT_EQ(kinds, (std::vector{Kind::Check, Kind::Schedule})) << id;
        }
    }
    EXPECT_EQ(FireTimes().size(), 19u);
}

TEST_F(ScheduleTest, TheFreeCreditNoticesWaitForBonusesThatAreNotBackYet)
{
    DrawAlways(15, 30);
    struct Case {
        seconds untilHourly;
        bool isReady;
        bool issued;
    };
    for (const Case c :
         {Case{1s, false, true}, Case{0s, false, false}, Case{-5min, false, false}, Case{10min, true, false}}) {
        // A 101 left in the shade by an earlier start.
        service.CancelNotification(101);
        service.Deliver(101);
        const std::size_t from = service.Calls().size();
        hourlyBack = c.isReady ? std::nullopt : std::optional(clock.UtcNow() + c.untilHourly);
        dailyBack = clock.UtcNow() + 1h;
        schedule.SendNotifications();
        // Nothing at all is asked about a notice that is not issued.
        EXPECT_EQ(KindsFor(101, from).empty(), !c.issued) << c.untilHourly.count() << "s";
        // Not issued, the notification already shown stays shown.
        EXPECT_EQ(service.StatusOf(101), c.issued ? NotificationStatus::Scheduled : NotificationStatus::Delivered)
            << c.untilHourly.count() << "s";
    }
}

TEST_F(ScheduleTest, TheChannelIsTheDefaultOne)
{
    schedule.RegisterNotificationChannel();
    schedule.RegisterNotificationChannel();
    ASSERT_EQ(service.Channels().size(), 1u);
    const platform::NotificationChannel& channel = service.Channels().front();
    EXPECT_EQ(channel.id, "default_channel");
    EXPECT_EQ(channel.name, "Default Channel");
    EXPECT_EQ(channel.description, "Generic notifications");
    EXPECT_EQ(channel.importance, 3);
    EXPECT_EQ(channel.lockScreenVisibility, 0);
    EXPECT_FALSE(channel.canBypassDnd || channel.canShowBadge || channel.enableLights || channel.enableVibration);
    EXPECT_TRUE(channel.vibrationPattern.empty());
}

}  // namespace
