/*
 * Compares the comma grouping of integers and the clock-style text of durations with fixed
 * expected strings.
 */
#include "ui/text_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zarnavo::ui;
using namespace std::chrono;

TEST(FormatN0, GroupsThousandsWithCommas)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {88888, "88,888"},
        {1234567, "1,234,567"},
        {5000000000, "5,000,000,000"},
        {-1000, "-1,000"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatN0(value), text);
}

TEST(FormatSpan, DropsWholeDaysOrHours)
{
    // 25 h is one day and one hour, so the day falls away and 01 is left; minutes and seconds
    // likewise lose a whole hour.
    EXPECT_EQ(FormatSpan(25h, SPAN_HH_MM_SS), "01:00:00");
    EXPECT_EQ(FormatSpan(9min + 59s, SPAN_HH_MM_SS), "00:09:59");
    EXPECT_EQ(FormatSpan(1h + 2min + 3s, SPAN_MM_SS), "02:03");
    EXPECT_EQ(FormatSpan(59s, SPAN_MM_SS), "00:59");
}
