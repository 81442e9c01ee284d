#include "platform/clock.h"
#include "platform/portable.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <locale.h>
#include <string>
#include <time.h>

// The calendar is worked out here with <chrono>'s 64-bit days and seconds, never through the C
// library's time_t: the web build's is 32 bits wide and ends in January 2038.
namespace zarnavo::platform {

namespace {

locale_t AsLocale(void* handle)
{
    return static_cast<locale_t>(handle);
}

// The broken-down UTC time of an instant, as gmtime_r gives it for the years it can reach.
std::tm UtcParts(UtcTime utc)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss time{utc - day};
    std::tm parts{};
    parts.tm_year = static_cast<int>(date.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.tm_hour = static_cast<int>(time.hours().count());
    parts.tm_min = static_cast<int>(time.minutes().count());
    parts.tm_sec = static_cast<int>(time.seconds().count());
    parts.tm_wday = static_cast<int>(weekday{day}.c_encoding());
    parts.tm_yday = static_cast<int>((day - sys_days{date.year() / January / 1}).count());
    return parts;
}

// The instant of a broken-down UTC time whose fields name a date and a time of day that exist;
// nothing for 30 February, hour 24 or a 60th second.
std::optional<UtcTime> FromUtcParts(const std::tm& parts)
{
    using namespace std::chrono;
    const year_month_day date{year{parts.tm_year + 1900}, month{static_cast<unsigned>(parts.tm_mon + 1)},
                              day{static_cast<unsigned>(parts.tm_mday)}};
    if (parts.tm_mon < 0 || parts.tm_mday < 1 || !date.ok() || parts.tm_hour < 0 || parts.tm_hour > 23 ||
        parts.tm_min < 0 || parts.tm_min > 59 || parts.tm_sec < 0 || parts.tm_sec > 59) {
        return std::nullopt;
    }
    return UtcTime{sys_days{date} + hours{parts.tm_hour} + minutes{parts.tm_min} + seconds{parts.tm_sec}};
}

UtcTime LibraryNow()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

long LibraryZoneOffset(std::int64_t utcSeconds)
{
    const auto t = static_cast<std::time_t>(utcSeconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts.tm_gmtoff;
}

ClockReading& Reading()
{
    static ClockReading reading{LibraryNow, LibraryZoneOffset};
    return reading;
}

}  // namespace

void UseClockReading(ClockReading reading)
{
    Reading().now = reading.now != nullptr ? reading.now : LibraryNow;
    Reading().zoneOffset = reading.zoneOffset != nullptr ? reading.zoneOffset : LibraryZoneOffset;
}

RegionalDateTimeFormat::RegionalDateTimeFormat(const std::string& localeName)
{
    locale_t loc = newlocale(LC_TIME_MASK, localeName.c_str(), locale_t{});
    if (loc == locale_t{}) loc = newlocale(LC_TIME_MASK, "C", locale_t{});
    _locale = loc;
}

RegionalDateTimeFormat::~RegionalDateTimeFormat()
{
    // Null when even "C" could not be opened; freelocale must not be given a null handle.
    if (_locale != nullptr) freelocale(AsLocale(_locale));
}

std::string RegionalDateTimeFormat::Format(UtcTime utc) const
{
    const std::tm parts = UtcParts(utc);
    char buffer[128];
    const std::size_t n = strftime_l(buffer, sizeof buffer, "%x %X", &parts, AsLocale(_locale));
    return std::string(buffer, n);
}

std::optional<UtcTime> RegionalDateTimeFormat::Parse(std::string_view text) const
{
    if (text.empty()) return std::nullopt;
    const std::string copy(text);
    std::tm parts{};
    const char* end = portable::ParseTime(copy.c_str(), "%x %X", &parts, AsLocale(_locale));
    if (end == nullptr) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end != '\0') return std::nullopt;
    // A day or a second that does not exist (30 February, a 60th second) is not a date-time.
    return FromUtcParts(parts);
}

UtcTime SystemClock::UtcNow() const
{
    return Reading().now();
}

namespace {

// The zone's offset from UTC, in seconds, at a UTC instant.
long OffsetAt(std::int64_t utcSeconds)
{
    return Reading().zoneOffset(utcSeconds);
}

// Reads exactly `width` decimal digits at `at`, moving past them.
bool ReadDigits(std::string_view text, std::size_t& at, std::size_t width, int& value)
{
    // On failure neither `at` nor `value` has changed, as all digits are checked before the
    // conversion.
    if (at + width > text.size()) return false;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    std::from_chars(text.data() + at, text.data() + at + width, value);
    at += width;
    return true;
}

// Moves on only when the character matches, so a caller can try one alternative after another at
// the same place, as ParseLocalIso does with 'Z', '+' and '-'.
bool ReadChar(std::string_view text, std::size_t& at, char expected)
{
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

}  // namespace

LocalTime ToLocal(UtcTime utc)
{
    // Zones move by whole seconds; the milliseconds go along.
    const auto whole = std::chrono::floor<std::chrono::seconds>(utc);
    const std::int64_t t = whole.time_since_epoch().count();
    return LocalTime{std::chrono::seconds{t + OffsetAt(t)}} + (utc - whole);
}

UtcTime ToUtc(LocalTime local)
{
    // The offsets in force a day either side: a zone changes its offset at most once in between.
    constexpr std::int64_t DAY = 86400;
    const auto whole = std::chrono::floor<std::chrono::seconds>(local);
    const auto fraction = local - whole;
    const std::int64_t wall = whole.time_since_epoch().count();
    // Far beyond any calendar; keeps the sums below from going past what the milliseconds hold.
    constexpr std::int64_t LIMIT = std::int64_t{1} << 52;
    const auto at = [fraction](std::int64_t utc) { return UtcTime{std::chrono::seconds{utc}} + fraction; };
    if (wall > LIMIT || wall < -LIMIT) return at(wall);
    const long before = OffsetAt(wall - DAY);
    const long after = OffsetAt(wall + DAY);
    const auto fits = [wall](std::int64_t utc) { return utc + OffsetAt(utc) == wall; };
    const std::int64_t early = wall - std::max(before, after);
    const std::int64_t late = wall - std::min(before, after);
    if (fits(early)) return at(early);
    if (fits(late)) return at(late);
    // Skipped: read with the offset from before the jump, which lands after it.
    return at(wall - before);
}

std::string FormatLocalIso(LocalTime local)
{
    return FormatLocalIso(local, ToUtc(local));
}

std::string FormatLocalIso(LocalTime local, UtcTime utc)
{
    using namespace std::chrono;
    const long offset =
        static_cast<long>(duration_cast<seconds>(local.time_since_epoch() - utc.time_since_epoch()).count());
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    const long magnitude = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02ld%c%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()), offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude % 3600 / 60);
    return buffer;
}

std::optional<ZonedTime> ParseLocalIso(std::string_view text)
{
    using namespace std::chrono;
    std::size_t at = 0;
    int y = 0;
    int mo = 0;
    int d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    if (!ReadDigits(text, at, 4, y) || !ReadChar(text, at, '-') || !ReadDigits(text, at, 2, mo) ||
        !ReadChar(text, at, '-') || !ReadDigits(text, at, 2, d) || !ReadChar(text, at, 'T') ||
        !ReadDigits(text, at, 2, h) || !ReadChar(text, at, ':') || !ReadDigits(text, at, 2, mi) ||
        !ReadChar(text, at, ':') || !ReadDigits(text, at, 2, s)) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Checked before the sum below, because chrono would not fail on hour 24 but carry it into
    // midnight of the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    long offset = 0;
    if (ReadChar(text, at, 'Z')) {
        offset = 0;
    } else {
        // The sign is noted before ReadChar steps past it.
        const bool negative = at < text.size() && text[at] == '-';
        if (!ReadChar(text, at, '+') && !ReadChar(text, at, '-')) return std::nullopt;
        int oh = 0;
        int om = 0;
        if (!ReadDigits(text, at, 2, oh) || !ReadChar(text, at, ':') || !ReadDigits(text, at, 2, om) || oh > 23 ||
            om > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: "-03:30" is -12600 seconds.
        offset = (negative ? -1L : 1L) * (oh * 3600L + om * 60L);
    }
    if (at != text.size()) return std::nullopt;
    const LocalTime local = local_days{date} + hours{h} + minutes{mi} + seconds{s};
    // The local time stays as written, whatever the process's zone: "14:05:00+01:00" keeps 14:05
    // and gives 13:05 UTC.
    return ZonedTime{UtcTime{local.time_since_epoch() - seconds{offset}}, local};
}

std::string IsoUtcText(UtcTime utc)
{
    const std::tm parts = UtcParts(utc);
    // Four digits of year whatever the year: strftime's %Y writes year 225 as "225", which would not
    // read back.
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                                     static_cast<long long>(parts.tm_year) + 1900, parts.tm_mon + 1, parts.tm_mday,
                                     parts.tm_hour, parts.tm_min, parts.tm_sec);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::optional<UtcTime> ParseIsoUtc(std::string_view text)
{
    // Exactly "YYYY-MM-DDTHH:MM:SSZ", a day that the month has and a time of day that exists (no
    // leap second): strptime alone would take shorter or signed fields, and timegm would carry
    // 30 February over into March.
    if (text.size() != 20) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char want = "0000-00-00T00:00:00Z"[i];
        // In the pattern a '0' stands for any digit and every other character for itself, so
        // `field` can convert without checking again. The length test above keeps the index inside
        // the pattern.
        if (want == '0' ? (c < '0' || c > '9') : c != want) return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year{field(0, 4)}, month{static_cast<unsigned>(field(5, 2))},
                              day{static_cast<unsigned>(field(8, 2))}};
    const int hour = field(11, 2);
    const int minute = field(14, 2);
    const int second = field(17, 2);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return UtcTime{sys_days{date} + hours{hour} + minutes{minute} + seconds{second}};
}

}  // namespace zarnavo::platform
