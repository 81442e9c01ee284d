#include "platform/clock.h"
#include "platform/headless/headless_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    zarnavo::platform::headless::HeadlessClock clock(At(2025, 7, 1, 10, 0, 0), "C");
    const auto local = clock.LocalNow();
    EXPECT_EQ(local.time_since_epoch(), (At(2025, 7, 1, 12, 0, 0)).time_since_epoch());
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A stored instant is written in the one form that reads back, whatever its year: a profile may hold
// any four digits there.
TEST(IsoUtc, EveryFourDigitYearReadsBackAsWritten)
{
    for (const auto& [instant, text] : {std::pair{At(2025, 3, 1, 10, 0, 5), "2025-03-01T10:00:05Z"},
                                        std::pair{At(225, 3, 1, 10, 0, 0), "0225-03-01T10:00:00Z"},
                                        std::pair{At(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00Z"},
                                        std::pair{At(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"}}) {
        EXPECT_EQ(IsoUtcText(instant), text);
        EXPECT_EQ(ParseIsoUtc(text), instant) << text;
    }
}
