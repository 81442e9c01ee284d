/*
 * Drives the headless notification service on a clock moved by hand, through the calls a game
 * makes and through the verbs a script sends. The fixture sets the time zone, then builds the
 * clock and the service on top of it, so local dates and UTC offsets do not depend on the machine.
 * Tests schedule entries under explicit ids and read them back by status query, dump or expect
 * verb. An entry's status follows the clock unless the deliver verb forces it, and the unavailable
 * verb hides it from queries without dropping it.
 */
#include "platform/headless/headless_notifications.h"
#include "platform/headless/headless_clock.h"
#include "scoped_tz.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono;
using zarnavo::platform::LocalTime;
using zarnavo::platform::NotificationRecord;
using zarnavo::platform::NotificationStatus;
using zarnavo::platform::UtcTime;
using zarnavo::platform::headless::HeadlessClock;
using zarnavo::platform::headless::HeadlessNotifications;

namespace {

const UtcTime NOW = sys_days{year{2025} / 3 / 1} + 9h;  // 10:00 in Berlin

NotificationRecord At(LocalTime fire, std::string title = "Hello")
{
    NotificationRecord record;
    record.title = std::move(title);
    // The line break and the quotes make the dump escape both; they come back as \n and \" in its
    // JSON.
    record.text = "Line one\nline \"two\"";
    record.fireTime = fire;
    return record;
}

class HeadlessNotificationsTest : public ::testing::Test {
protected:
    // Declared first: members are built in this order and destroyed in reverse, so the zone is set
    // before the clock and the service exist and outlasts them.
    zarnavo::testing::ScopedTz tz{zarnavo::testing::BERLIN};
    HeadlessClock clock{NOW, "C"};
    HeadlessNotifications service{clock};

    // Repeats the table's checks on a verb before running it, so a test cannot pass on arguments
    // the table refuses. A refused argument list marks the test failed but the verb still runs;
    // the result is the verb's own, with its reason in failure.
    bool Run(std::string_view verb, std::vector<std::string> args, std::string& failure)
    {
        const auto* spec = HeadlessNotifications::TABLE.Find(verb);
        EXPECT_NE(spec, nullptr) << verb;
        // EXPECT_NE records the failure and carries on, and ASSERT_NE cannot be used in a function
        // that returns bool, so a missing entry has to stop here.
        if (spec == nullptr) return false;
        EXPECT_TRUE(args.size() >= spec->minArgs && args.size() <= spec->maxArgs &&
                    (spec->check == nullptr || spec->check(args)))
            << verb;
        return service.RunVerb(verb, args, failure);
    }
};

TEST_F(HeadlessNotificationsTest, AnEntryIsDeliveredOnceItsTimeHasComeAndStaysSo)
{
    service.SendNotificationWithExplicitID(At(clock.LocalNow() + 10min), "default_channel", 101);
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Scheduled);
    EXPECT_EQ(service.CheckScheduledNotificationStatus(7), NotificationStatus::Unknown);
    // Lands exactly on the fire time, 10:10 local: an entry is delivered at that instant, not just
    // after it.
    clock.Advance(10min);
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    // A clock set back does not take it out of the shade again.
    clock.Advance(-1h);
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    // Scheduled again, it waits anew; cancelled, it is gone.
    service.UpdateScheduledNotification(101, At(clock.LocalNow() + 1h), "default_channel");
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Scheduled);
    service.CancelNotification(101);
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Unknown);
}

TEST_F(HeadlessNotificationsTest, DumpPrintsTheChannelsAndEveryEntryWithItsLocalTime)
{
    zarnavo::platform::NotificationChannel channel;
    channel.id = "default_channel";
    channel.name = "Default Channel";
    service.RegisterNotificationChannel(channel);
    // Sent ahead of 203 but dumped after it, so the dump does not follow the order of sending; id
    // and fire time both put 203 first here.
    service.SendNotificationWithExplicitID(At(local_days{year{2025} / 7 / 4} + 15h + 30min, "Fourth 🎆"),
                                           "default_channel", 1004);
    service.SendNotificationWithExplicitID(At(clock.LocalNow() - 1s), "default_channel", 203);
    std::ostringstream out;
    service.Dump(out);
    EXPECT_EQ(out.str(),
              "{\"channel\":\"default_channel\",\"name\":\"Default Channel\",\"description\":\"\",\"group\":\"\","
              "\"importance\":3,\"lockScreenVisibility\":0,\"canBypassDnd\":false,\"canShowBadge\":false,"
              "\"enableLights\":false,\"enableVibration\":false,\"vibrationPattern\":[]}\n"
              "{\"id\":203,\"status\":\"delivered\",\"fire\":\"2025-03-01T09:59:59+01:00\",\"title\":\"Hello\","
              "\"text\":\"Line one\\nline \\\"two\\\"\",\"channel\":\"default_channel\",\"smallIcon\":\"\","
              "\"largeIcon\":\"\"}\n"
              "{\"id\":1004,\"status\":\"scheduled\",\"fire\":\"2025-07-04T15:30:00+02:00\",\"title\":\"Fourth 🎆\","
              "\"text\":\"Line one\\nline \\\"two\\\"\",\"channel\":\"default_channel\",\"smallIcon\":\"\","
              "\"largeIcon\":\"\"}\n");
}

TEST_F(HeadlessNotificationsTest, ScriptVerbsDeliverMakeUnavailableAndExpect)
{
    std::string failure;
    service.SendNotificationWithExplicitID(At(local_days{year{2025} / 12 / 24} + 14h), "default_channel", 1006);
    EXPECT_TRUE(Run("expect", {"1006", "scheduled", "2025-12-24"}, failure)) << failure;
    EXPECT_FALSE(Run("expect", {"1006", "scheduled", "2025-12-25"}, failure));
    EXPECT_EQ(failure, "notification 1006 is scheduled for 2025-12-24, expected scheduled for 2025-12-25");

    // The clock still stands in March, so it is the verb and not the time that delivers this
    // December entry.
    ASSERT_TRUE(Run("deliver", {"1006"}, failure));
    EXPECT_TRUE(Run("expect", {"1006", "delivered"}, failure)) << failure;
    // One the schedule never held is put in the shade as an earlier run would have left it.
    ASSERT_TRUE(Run("deliver", {"101"}, failure));
    EXPECT_EQ(service.CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    EXPECT_FALSE(Run("expect", {"102", "scheduled"}, failure));
    EXPECT_EQ(failure, "notification 102 is none, expected scheduled");

    ASSERT_TRUE(Run("unavailable", {}, failure));
    EXPECT_EQ(service.CheckScheduledNotificationStatus(1006), NotificationStatus::Unavailable);
    // Id 5 was never scheduled, yet the answer is Unavailable and not Unknown: being unavailable
    // outranks the lookup.
    EXPECT_EQ(service.CheckScheduledNotificationStatus(5), NotificationStatus::Unavailable);
    // The service still holds what it held; a script checks that, not the query's answer.
    EXPECT_TRUE(Run("expect", {"1006", "delivered"}, failure)) << failure;
    std::ostringstream out;
    service.Dump(out);
    EXPECT_EQ(out.str().rfind("{\"available\":false}\n", 0), 0u) << out.str();
    ASSERT_TRUE(Run("available", {}, failure));
    EXPECT_EQ(service.CheckScheduledNotificationStatus(1006), NotificationStatus::Delivered);
}

TEST_F(HeadlessNotificationsTest, VerbWordsAreCheckedBeforeAnythingRuns)
{
    // Makes the same checks as Run, but gives a refusal as false instead of failing the test, and
    // runs nothing. The count is tested before check is called, so check sees only lists of a
    // permitted length.
    const auto accepts = [](std::string_view verb, std::vector<std::string> args) {
        const auto* spec = HeadlessNotifications::TABLE.Find(verb);
        return spec != nullptr && args.size() >= spec->minArgs && args.size() <= spec->maxArgs &&
               (spec->check == nullptr || spec->check(args));
    };
    EXPECT_TRUE(accepts("deliver", {"203"}));
    EXPECT_TRUE(accepts("expect", {"2502", "none"}));
    EXPECT_TRUE(accepts("expect", {"2502", "scheduled", "2025-04-20"}));
    EXPECT_FALSE(accepts("deliver", {}));
    EXPECT_FALSE(accepts("deliver", {"soon"}));
    EXPECT_FALSE(accepts("expect", {"2502"}));
    EXPECT_FALSE(accepts("expect", {"2502", "shown"}));
    // Well formed, but February has no 30th day: the date is held against the calendar, not just
    // against its shape.
    EXPECT_FALSE(accepts("expect", {"2502", "scheduled", "2025-02-30"}));
    EXPECT_FALSE(accepts("expect", {"2502", "scheduled", "20.04.2025"}));
    EXPECT_FALSE(accepts("unavailable", {"now"}));
    EXPECT_FALSE(accepts("dismiss", {"203"}));
    EXPECT_TRUE(accepts("expect-calls", {"203", "check,cancel,schedule"}));
    EXPECT_TRUE(accepts("expect-calls", {"203", "none"}));
    EXPECT_FALSE(accepts("expect-calls", {"203", "check,,schedule"}));
    EXPECT_FALSE(accepts("expect-calls", {"203", "check,delete"}));
    EXPECT_FALSE(accepts("expect-calls", {"two", "check"}));
}

TEST_F(HeadlessNotificationsTest, ExpectCallsChecksWhatTheGameAskedForOneIdInOrder)
{
    std::string failure;
    // Running this verb is not itself recorded: the later list for 203 still starts with the
    // status query.
    EXPECT_TRUE(Run("expect-calls", {"203", "none"}, failure)) << failure;
    service.CheckScheduledNotificationStatus(203);
    service.SendNotificationWithExplicitID(At(clock.LocalNow() + 1h), "default_channel", 203);
    service.CheckScheduledNotificationStatus(101);
    service.CancelNotification(203);
    EXPECT_TRUE(Run("expect-calls", {"203", "check,schedule,cancel"}, failure)) << failure;
    // The same three calls in another order are refused, and the failure text gives the order they
    // were made in.
    EXPECT_FALSE(Run("expect-calls", {"203", "check,cancel,schedule"}, failure));
    EXPECT_EQ(failure, "the calls for notification 203 were check,schedule,cancel");
    EXPECT_TRUE(Run("expect-calls", {"101", "check"}, failure)) << failure;
}

}  // namespace
