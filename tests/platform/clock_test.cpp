/*
 * Checks how instants turn into text and back in three forms: a locale's short date and time, ISO
 * in UTC, and ISO local time with its offset. It also checks that local time follows the zone in
 * force, and that the system clock can be handed another reading of the time and zone. The TZ
 * variable and the handed reading belong to the whole process, so a change to either has to be
 * undone before other tests run. The helpers At and Wall build the UTC and wall-clock values that
 * the cases compare.
 */
#include "platform/clock.h"
#include "platform/headless/headless_clock.h"
#include "scoped_tz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

using namespace std::chrono;
using zarnavo::platform::IsoUtcText;
using zarnavo::platform::ParseIsoUtc;
using zarnavo::platform::RegionalDateTimeFormat;
using zarnavo::platform::UtcTime;

namespace {

UtcTime At(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

TEST(RegionalDateTimeFormat, CLocaleWritesShortDateAndLongTimeOfTheUtcInstant)
{
    const RegionalDateTimeFormat format("C");
    EXPECT_EQ(format.Format(At(2025, 3, 1, 10, 0, 5)), "03/01/25 10:00:05");
}

TEST(RegionalDateTimeFormat, ReadsBackWhatItWrote)
{
    const RegionalDateTimeFormat format("C");
    // The form keeps two digits of the year, so it cannot tell centuries apart; these instants all
    // lie in the 2000s.
    for (const UtcTime t : {At(2025, 3, 1, 10, 0, 5), At(2026, 12, 31, 23, 59, 59), At(2030, 1, 1, 0, 0, 0)}) {
        const auto parsed = format.Parse(format.Format(t));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, t);
    }
}

TEST(RegionalDateTimeFormat, RejectsTextsInAnotherForm)
{
    const RegionalDateTimeFormat format("C");
    for (const char* text : {"", "tomorrow", "2025-03-01T10:00:00Z", "03/01/25", "03/01/25 10:00:05 trailing"}) {
        EXPECT_FALSE(format.Parse(text).has_value()) << text;
    }
}

TEST(RegionalDateTimeFormat, UnknownLocaleFallsBackToC)
{
    const RegionalDateTimeFormat format("xx_NOWHERE.UTF-8");
    EXPECT_EQ(format.Format(At(2025, 3, 1, 10, 0, 5)), "03/01/25 10:00:05");
}

TEST(HeadlessClock, LocalTimeFollowsTz)
{
    const char* old = std::getenv("TZ");
    // Copied, because the string getenv points to may not survive the setenv below.
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    zarnavo::platform::headless::HeadlessClock clock(At(2025, 7, 1, 10, 0, 0), "C");
    const auto local = clock.LocalNow();
    // Berlin is two hours ahead in July, so 10:00 UTC reads 12:00. Local and UTC times are
    // different types, hence the comparison by their time since the epoch. A failed EXPECT, unlike
    // an ASSERT, still goes on to the lines that restore TZ.
    EXPECT_EQ(local.time_since_epoch(), (At(2025, 7, 1, 12, 0, 0)).time_since_epoch());
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {

using zarnavo::platform::FormatLocalIso;
using zarnavo::platform::LocalTime;
using zarnavo::platform::ParseLocalIso;
using zarnavo::platform::ToUtc;

LocalTime Wall(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

TEST(LocalIso, LocalTimesCarryTheOffsetInForceThen)
{
    const zarnavo::testing::ScopedTz berlin(zarnavo::testing::BERLIN);
    struct Case {
        LocalTime wall;
        UtcTime utc;
        const char* text;
    };
    // Wall time less the offset gives UTC: 14:05 at +01:00 is 13:05, and 20:59 at +02:00 is 18:59.
    // The skipped 02:30 takes the offset from before the jump and gives 01:30 UTC; the doubled
    // 02:30 takes the summer offset and gives 00:30, an hour before its second showing.
    for (const Case c : {
             Case{Wall(2025, 12, 24, 14, 5, 0), At(2025, 12, 24, 13, 5, 0), "2025-12-24T14:05:00+01:00"},
             Case{Wall(2025, 7, 4, 20, 59, 0), At(2025, 7, 4, 18, 59, 0), "2025-07-04T20:59:00+02:00"},
             // The hour the clocks skip reads as the time shown after the jump.
             Case{Wall(2025, 3, 30, 2, 30, 0), At(2025, 3, 30, 1, 30, 0), "2025-03-30T02:30:00+01:00"},
             // The hour shown twice reads as the first of the two.
             Case{Wall(2025, 10, 26, 2, 30, 0), At(2025, 10, 26, 0, 30, 0), "2025-10-26T02:30:00+02:00"},
         }) {
        EXPECT_EQ(ToUtc(c.wall), c.utc) << c.text;
        EXPECT_EQ(FormatLocalIso(c.wall), c.text);
        const auto parsed = ParseLocalIso(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->local, c.wall) << c.text;
        EXPECT_EQ(parsed->utc, c.utc) << c.text;
    }
}

TEST(LocalIso, WestOfGreenwichAndTheZuluForm)
{
    // A POSIX zone rule, complete in itself: five hours west of UTC, with daylight time from the
    // second Sunday in March to the first in November. January lies outside that, hence -05:00.
    const zarnavo::testing::ScopedTz newYork("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(FormatLocalIso(Wall(2026, 1, 1, 12, 0, 0)), "2026-01-01T12:00:00-05:00");
    const auto zulu = ParseLocalIso("2026-01-01T12:00:00Z");
    ASSERT_TRUE(zulu);
    EXPECT_EQ(zulu->utc, At(2026, 1, 1, 12, 0, 0));
    // The offset in the text counts, not the zone in force: 12:00 plus 5:30 is 17:30 UTC.
    const auto west = ParseLocalIso("2026-01-01T12:00:00-05:30");
    ASSERT_TRUE(west);
    EXPECT_EQ(west->utc, At(2026, 1, 1, 17, 30, 0));
}

TEST(LocalIso, RejectsAnythingElse)
{
    // Among the near misses are a missing offset, a space for the T, 29 February in a common year,
    // hour 24, a one-digit offset hour, a trailing space, a sign among the year's digits and
    // offset minutes of 60.
    for (const char* text : {"", "2025-12-24", "2025-12-24T14:05:00", "2025-12-24 14:05:00+01:00",
                             "2025-02-29T10:00:00Z", "2025-12-24T24:00:00Z", "2025-12-24T14:05:00+1:00",
                             "2025-12-24T14:05:00+01:00 ", "+025-12-24T14:05:00Z", "2025-12-24T14:05:00+01:60"}) {
        EXPECT_FALSE(ParseLocalIso(text)) << text;
    }
}

TEST(IsoUtcText, ReadsBackWhatItWrote)
{
    using zarnavo::platform::IsoUtcText;
    using zarnavo::platform::ParseIsoUtc;
    for (const UtcTime t : {At(2025, 3, 1, 10, 0, 5), At(2024, 2, 29, 23, 59, 59), At(1970, 1, 1, 0, 0, 0),
                            At(2000, 12, 31, 12, 30, 0)}) {
        EXPECT_EQ(ParseIsoUtc(IsoUtcText(t)), t) << IsoUtcText(t);
        // The form has whole seconds: a fraction is dropped, never rounded up.
        EXPECT_EQ(IsoUtcText(t + 999ms), IsoUtcText(t));
    }
}

// The game reads the time as finely as the system gives it (to the millisecond), not in whole
// seconds.
TEST(SystemClock, ReadsFractionsOfASecond)
{
    const zarnavo::platform::SystemClock clock;
    bool isFraction = false;
    // A single reading can fall on a whole second by chance, so up to 50 are taken, 3 ms apart,
    // and the first with a fraction settles it.
    for (int i = 0; i < 50 && !isFraction; ++i) {
        const UtcTime now = clock.UtcNow();
        isFraction = now != floor<seconds>(now);
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_TRUE(isFraction);
}

// A backend's own reading of the time and the zone (the page's, past 2038) is what the system clock
// and every conversion use; handing an empty one goes back to the C library's.
TEST(SystemClock, ReadsTheTimeAndZoneItIsHanded)
{
    using zarnavo::platform::ClockReading;
    using zarnavo::platform::UseClockReading;
    // A zone without an offset, so that local time equals UTC once the handed reading is gone, as
    // the ToLocal check at the end expects.
    const zarnavo::testing::ScopedTz zone("UTC0");
    const auto fixedNow = [] { return At(2040, 6, 1, 12, 0, 0) + 250ms; };
    // The offset is in seconds east of UTC: 19800 turns 12:00 into 17:30.
    const auto india = [](std::int64_t) { return 5L * 3600 + 30 * 60; };
    UseClockReading({.now = fixedNow, .zoneOffset = india});
    const zarnavo::platform::SystemClock clock;
    const UtcTime now = clock.UtcNow();
    const auto local = clock.LocalNow();
    const std::string iso = zarnavo::platform::FormatLocalIso(local);
    const UtcTime back = zarnavo::platform::ToUtc(local);
    // The values above were taken while the handed reading was in force, and only then is it given
    // up. The text has whole seconds and loses the 250 ms, while ToUtc keeps them and returns
    // exactly now.
    UseClockReading({});
    EXPECT_EQ(now, At(2040, 6, 1, 12, 0, 0) + 250ms);
    EXPECT_EQ(iso, "2040-06-01T17:30:00+05:30");
    EXPECT_EQ(back, now);
    const UtcTime later = At(2030, 1, 1, 0, 0, 0);
    EXPECT_EQ(zarnavo::platform::ToLocal(later).time_since_epoch(), later.time_since_epoch());
    EXPECT_NE(zarnavo::platform::SystemClock{}.UtcNow(), now);
}

TEST(DateTimeTexts, ADateOrTimeThatDoesNotExistIsRejected)
{
    const RegionalDateTimeFormat format("C");
    struct Case {
        const char* iso;
        const char* regional;
    };
    // Each row writes one impossible moment in both forms. A reader that carried the excess over
    // would take 30 February for 2 March; neither parser may do so.
    for (const Case c :
         {Case{"2025-02-30T10:00:00Z", "02/30/25 10:00:00"}, Case{"2025-02-29T10:00:00Z", "02/29/25 10:00:00"},
          Case{"2025-04-31T10:00:00Z", "04/31/25 10:00:00"}, Case{"2025-13-01T10:00:00Z", "13/01/25 10:00:00"},
          Case{"2025-00-10T10:00:00Z", "00/10/25 10:00:00"}, Case{"2025-03-00T10:00:00Z", "03/00/25 10:00:00"},
          Case{"2025-03-01T24:00:00Z", "03/01/25 24:00:00"}, Case{"2025-03-01T10:60:00Z", "03/01/25 10:60:00"},
          Case{"2025-03-01T10:00:60Z", "03/01/25 10:00:60"}}) {
        EXPECT_FALSE(zarnavo::platform::ParseIsoUtc(c.iso).has_value()) << c.iso;
        EXPECT_FALSE(format.Parse(c.regional).has_value()) << c.regional;
    }
    // The day a leap year has.
    EXPECT_EQ(zarnavo::platform::ParseIsoUtc("2024-02-29T10:00:00Z"), At(2024, 2, 29, 10, 0, 0));
    EXPECT_EQ(format.Parse("02/29/24 10:00:00"), At(2024, 2, 29, 10, 0, 0));
}

// A stored instant is written in the one form that reads back, whatever its year: a profile may hold
// any four digits there.
TEST(IsoUtc, EveryFourDigitYearReadsBackAsWritten)
{
    // Years below 1000 are padded with zeros, 225 becoming 0225; 0000 and 9999 are the ends of
    // what four digits hold.
    for (const auto& [instant, text] : {std::pair{At(2025, 3, 1, 10, 0, 5), "2025-03-01T10:00:05Z"},
                                        std::pair{At(225, 3, 1, 10, 0, 0), "0225-03-01T10:00:00Z"},
                                        std::pair{At(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00Z"},
                                        std::pair{At(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"}}) {
        EXPECT_EQ(IsoUtcText(instant), text);
        EXPECT_EQ(ParseIsoUtc(text), instant) << text;
    }
}
