/*
 * Runs the notification schedule against a temporary state file, a headless clock and a shade that
 * only records ids. A test sends records, moves the clock so that frames run, then checks three
 * things: the status the service reports, the ids shown or withdrawn, and the text of the file. A
 * restart is played by destroying the service and making another on the same file and clock.
 * Records carry Berlin wall-clock times while the service compares instants, so several
 * expectations depend on the offset of the day.
 */
#include "platform/standin/scheduled_notifications.h"
#include "support/headless_rig.h"

#include "../scoped_tz.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono;
using namespace zarnavo::platform;
using zarnavo::platform::standin::NotificationShade;
using zarnavo::platform::standin::ScheduledNotifications;

namespace {

const UtcTime NOW = sys_days{year{2025} / 3 / 1} + 9h;  // 10:00 in Berlin

// What the desktop would have shown and taken back.
struct Shown {
    std::vector<int> shown;
    std::vector<int> withdrawn;
};

// The service owns its shade and takes it along when it is destroyed, so what was shown is written
// through a reference to a record that the test keeps.
class RecordingShade final : public NotificationShade {
public:
    explicit RecordingShade(Shown& record) : _record(record) {}
    void Show(int id, const NotificationRecord&) override { _record.shown.push_back(id); }
    void Withdraw(int id) override { _record.withdrawn.push_back(id); }

private:
    Shown& _record;
};

// Leaves `fireInstant` unset, so the service has to work out the instant from the local time. The
// test of the repeated hour sets it itself.
NotificationRecord Record(LocalTime fire, std::string title, std::string text = "Play 💎Zarnavo!")
{
    NotificationRecord record;
    record.title = std::move(title);
    record.text = std::move(text);
    record.smallIcon = "icon_0";
    record.largeIcon = "icon_1";
    record.fireTime = fire;
    return record;
}

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened gives
// an empty string, so a search in it fails with a plain mismatch.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A profile directory of its own, with the headless runtime and clock, in Berlin.
class ScheduledNotificationsTest : public ::testing::Test {
protected:
    ScheduledNotificationsTest()
    {
        // `mkdtemp` overwrites the X's in the buffer it is given, so `pattern` holds the real
        // directory name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-notify-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
        file = dir / ScheduledNotifications::FILE_NAME;
    }
    ~ScheduledNotificationsTest() override
    {
        std::error_code error;
        // The overload with an error code does not throw for a file system error, which must not
        // escape from a destructor.
        std::filesystem::remove_all(dir, error);
    }

    // The service as one run of the program has it: made, given its file, attached to the frames.
    std::unique_ptr<ScheduledNotifications> Open()
    {
        // Reading the file is the work of `UseStateFile`: the restart test sees its entries
        // without attaching. Here that comes before `Attach`, so the old schedule is in place when
        // frames start.
        auto service = std::make_unique<ScheduledNotifications>(headless.clock, std::make_unique<RecordingShade>(seen));
        service->UseStateFile(file);
        service->Attach(headless.runtime);
        return service;
    }

    // Members are made in this order: the time zone is set before anything reads local time, and
    // `prefs` exists before the rig that is given it. Services are locals of the tests, so they
    // are gone before `seen` is.
    zarnavo::testing::ScopedTz tz{zarnavo::testing::BERLIN};
    std::filesystem::path dir;
    std::filesystem::path file;
    MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{NOW, prefs};
    Shown seen;
};

TEST_F(ScheduledNotificationsTest, TheScheduleSurvivesARestart)
{
    const LocalTime christmas = local_days{year{2025} / 12 / 24} + 14h + 5min;
    {
        auto service = Open();
        // Tab and newline separate fields and records in the file and the backslash starts an
        // escape, so this text comes back whole only if all three are escaped.
        service->SendNotificationWithExplicitID(Record(christmas, "Christmas🎁", "Tab\there,\nback\\slash"),
                                                "default_channel", 1006);
        service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 30s, "Soon"), "default_channel",
                                                101);
        service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 1h, "Later"), "default_channel",
                                                102);
        // Replaces the entry under the same id: after the restart 102 has the new title and the
        // count is three, not four.
        service->UpdateScheduledNotification(102, Record(headless.clock.LocalNow() + 2h, "Later still"),
                                             "default_channel");
        // 31 seconds pass the 30 of id 101 and leave 102 and 1006 waiting. No `Flush` follows, so
        // the delivery must be in the file by the time the service is gone.
        headless.Advance(31);
        EXPECT_EQ(seen.shown, std::vector<int>{101});
        EXPECT_EQ(service->CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    }
    // The program ends and starts again: the file has everything as it was left.
    seen = {};
    ScheduledNotifications restarted(headless.clock, std::make_unique<RecordingShade>(seen));
    restarted.UseStateFile(file);
    // The delivered 101 is counted too: delivery changes an entry's state and does not remove it.
    ASSERT_EQ(restarted.Entries().size(), 3u);
    const auto& christmasEntry = restarted.Entries().at(1006);
    EXPECT_EQ(christmasEntry.record.title, "Christmas🎁");
    EXPECT_EQ(christmasEntry.record.text, "Tab\there,\nback\\slash");
    EXPECT_EQ(christmasEntry.record.fireTime, christmas);
    // Berlin is one hour ahead of UTC in December, so 14:05 there is 13:05 UTC.
    EXPECT_EQ(christmasEntry.fireInstant, sys_days{year{2025} / 12 / 24} + 13h + 5min);
    EXPECT_EQ(christmasEntry.channel, "default_channel");
    EXPECT_EQ(christmasEntry.record.largeIcon, "icon_1");
    EXPECT_EQ(restarted.Entries().at(102).record.title, "Later still");
    EXPECT_EQ(restarted.CheckScheduledNotificationStatus(1006), NotificationStatus::Scheduled);
    EXPECT_EQ(restarted.CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_TRUE(restarted.TakeWarnings().empty());
}

// In the hour a clock goes back the wall clock shows each time twice: a record that carries its
// instant fires at that one, and keeps it, with its offset, across a restart.
TEST_F(ScheduledNotificationsTest, ARecordWithItsInstantFiresThenEvenInTheHourShownTwice)
{
    const UtcTime secondHalfPast2 = sys_days{year{2025} / 10 / 26} + 1h + 30min;  // 2:30 winter time
    // Starts an hour before the record's instant, at 00:30 UTC, when the wall clock already reads
    // 2:30.
    headless.SetUtcNow(secondHalfPast2 - 1h);                                     // 2:30 summer time
    NotificationRecord record = Record(ToLocal(secondHalfPast2), "Hourly");
    record.fireInstant = secondHalfPast2;
    {
        auto service = Open();
        service->SendNotificationWithExplicitID(record, "default_channel", 101);
        // Had the service taken the first 2:30 from the local time, the record would be due by now
        // and this would read Delivered.
        headless.Advance(1);
        EXPECT_EQ(service->CheckScheduledNotificationStatus(101), NotificationStatus::Scheduled);
        service->Flush();
    }
    // The offset tells the two apart: +01:00 is the second 2:30, +02:00 would be the first.
    EXPECT_NE(ReadAll(file).find("2025-10-26T02:30:00+01:00"), std::string::npos) << ReadAll(file);
    auto service = Open();
    EXPECT_EQ(service->Entries().at(101).fireInstant, secondHalfPast2);
    // With the second already run this makes 3599 of the 3600 seconds, so the record still waits.
    // Two more reach 3601 and it fires.
    headless.Advance(3598);
    EXPECT_EQ(service->CheckScheduledNotificationStatus(101), NotificationStatus::Scheduled);
    headless.Advance(2);
    EXPECT_EQ(service->CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    EXPECT_EQ(seen.shown, std::vector<int>{101});
}

TEST_F(ScheduledNotificationsTest, AnEntryDueWhileTheGameWasClosedCountsAsDeliveredUnseen)
{
    {
        auto service = Open();
        service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 1h, "Hourly"), "default_channel",
                                                101);
        service->Flush();
    }
    // The clock jumps while no service exists: due at 11:00 in Berlin, found at 13:00.
    headless.SetUtcNow(NOW + 3h);
    auto service = Open();
    // The status is right straight after opening, before a frame has run.
    EXPECT_EQ(service->CheckScheduledNotificationStatus(101), NotificationStatus::Delivered);
    headless.Advance(1);
    EXPECT_TRUE(seen.shown.empty());
    // And so the file says, for the start after.
    EXPECT_NE(ReadAll(file).find("101\tdelivered\t2025-03-01T11:00:00+01:00\t"), std::string::npos) << ReadAll(file);
}

TEST_F(ScheduledNotificationsTest, ShownOnceWhenDueAndWithdrawnWhenCancelledOrIssuedAgain)
{
    auto service = Open();
    service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 10s, "Reminder"), "default_channel",
                                            203);
    service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 10s, "Greeting"), "default_channel",
                                            1003);
    // Nine seconds are one short of the ten, and the two that follow pass them for both records at
    // once.
    headless.Advance(9);
    EXPECT_TRUE(seen.shown.empty());
    headless.Advance(2);
    EXPECT_EQ(seen.shown, (std::vector<int>{203, 1003}));
    headless.Advance(5);
    EXPECT_EQ(seen.shown.size(), 2u);

    service->CancelNotification(203);
    EXPECT_EQ(service->CheckScheduledNotificationStatus(203), NotificationStatus::Unknown);
    // Id 1003 is on display when it is sent again, so the old notification is withdrawn and the
    // entry goes back to Scheduled.
    service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 1h, "Greeting"), "default_channel",
                                            1003);
    EXPECT_EQ(seen.withdrawn, (std::vector<int>{203, 1003}));
    EXPECT_EQ(service->CheckScheduledNotificationStatus(1003), NotificationStatus::Scheduled);
}

TEST_F(ScheduledNotificationsTest, ADamagedFileIsSetAsideAndTheScheduleStartsEmpty)
{
    // A sound line has eight fields between tabs. `101` and its tab are 4 characters and
    // `scheduled` 9 more, so cutting at 4 and 13 swaps just the state.
    const std::string good = "101\tscheduled\t2025-03-01T10:10:00+01:00\tdefault_channel\tT\tX\ticon_0\ticon_1\n";
    struct Case {
        const char* what;
        std::string text;
    };
    for (const Case& c :
         {Case{"a field short", "101\tscheduled\t2025-03-01T10:10:00+01:00\tdefault_channel\tT\tX\n"},
          Case{"an unknown state", good.substr(0, 4) + "shown" + good.substr(13)},
          Case{"a fire time without its offset",
               "101\tscheduled\t2025-03-01T10:10:00\tdefault_channel\tT\tX\ticon_0\ticon_1\n"},
          Case{"an escape it never writes",
               "101\tscheduled\t2025-03-01T10:10:00+01:00\tdefault_channel\tT\\q\tX\ticon_0\ticon_1\n"},
          Case{"an id twice", good + good}, Case{"an id that is no number", "x" + good},
          Case{"more than it ever writes", std::string(ScheduledNotifications::MAX_FILE_SIZE + 1, '#')}}) {
        SCOPED_TRACE(c.what);
        // The name of the set-aside file comes from the clock, which stands still in this loop, so
        // an earlier case's file would clash with this one or be counted again.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // service opens it.
        std::ofstream(file, std::ios::binary) << c.text;

        auto service = Open();
        EXPECT_TRUE(service->Entries().empty());
        const auto warnings = service->TakeWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("was damaged and was set aside as"), std::string::npos) << warnings[0];
        // Kept beside the new file, byte for byte.
        std::vector<std::filesystem::path> aside;
        for (const auto& found : std::filesystem::directory_iterator(dir)) {
            // `rfind` from position 0 matches only at the start, which makes it a prefix test.
            if (found.path().filename().string().rfind("notifications.txt.damaged-", 0) == 0) {
                aside.push_back(found.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(aside[0]), c.text);
        // Named by the service's clock, not the system's.
        EXPECT_EQ(aside[0].filename(), "notifications.txt.damaged-20250301T090000Z");

        // The damaged file must not stop the service from saving: a new entry goes to a fresh file
        // under the usual name.
        service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 1h, "New"), "default_channel", 203);
        service->Flush();
        EXPECT_NE(ReadAll(file).find("203\tscheduled\t"), std::string::npos);
    }
}

TEST_F(ScheduledNotificationsTest, AFailedWriteIsToldOnceAndTriedAgainLater)
{
    auto service = Open();
    // The profile's directory is gone and a file has its name: nothing can be written there.
    std::filesystem::remove_all(dir);
    {
        std::ofstream blocker(dir);
    }
    service->SendNotificationWithExplicitID(Record(headless.clock.LocalNow() + 1h, "Hourly"), "default_channel", 101);
    // Ten seconds without a second warning: failed tries that follow the first are silent.
    headless.Advance(10);
    const auto warnings = service->TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot save the notification schedule"), std::string::npos) << warnings[0];
    EXPECT_FALSE(std::filesystem::exists(file));

    std::filesystem::remove(dir);
    std::filesystem::create_directories(dir);
    // Nothing is sent or flushed after the directory returns, so the service itself must still
    // know that its schedule is unsaved and write it within six seconds.
    headless.Advance(6);
    EXPECT_NE(ReadAll(file).find("101\tscheduled\t"), std::string::npos);
    EXPECT_TRUE(service->TakeWarnings().empty());
}

}  // namespace
