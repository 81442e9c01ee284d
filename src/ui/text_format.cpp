/*
 * Turns numbers and time spans into display text without using the locale's own grouping.
 */
#include "ui/text_format.h"

#include <cstdio>

namespace zarnavo::ui {

std::string FormatN0(std::int64_t value)
{
    // Work on the magnitude as unsigned so that the most negative value has no overflow.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Ample: the largest magnitude has 19 digits and 6 commas.
    char reversed[32];
    int n = 0;
    int digits = 0;
    // Runs at least once, so 0 gives "0". Digits come out lowest first: 88888 is stored as
    // "888,88" and turned round below.
    do {
        if (digits > 0 && digits % 3 == 0) reversed[n++] = ',';
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    std::string text;
    text.reserve(static_cast<std::size_t>(n) + 1);
    if (negative) text.push_back('-');
    while (n > 0) text.push_back(reversed[--n]);
    return text;
}

std::string FormatSpan(std::chrono::seconds span, std::string_view format)
{
    // A negative span shows as zero. 90061 seconds, a day, an hour, a minute and a second, gives
    // "01:01:01", or "01:01" in the short format.
    const long long total = span.count() < 0 ? 0 : span.count();
    const long long hours = total / 3600 % 24;
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    char text[16];
    if (format == SPAN_MM_SS) {
        std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    }
    return text;
}

}  // namespace zarnavo::ui
