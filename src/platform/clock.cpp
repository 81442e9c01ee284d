#include "platform/clock.h"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <string>
#include <time.h>

namespace zarnavo::platform {

namespace {

locale_t AsLocale(void* handle)
{
    return static_cast<locale_t>(handle);
}

}  // namespace

RegionalDateTimeFormat::RegionalDateTimeFormat(const std::string& localeName)
{
    locale_t loc = newlocale(LC_TIME_MASK, localeName.c_str(), locale_t{});
    if (loc == locale_t{}) loc = newlocale(LC_TIME_MASK, "C", locale_t{});
    _locale = loc;
}

RegionalDateTimeFormat::~RegionalDateTimeFormat()
{
    if (_locale != nullptr) freelocale(AsLocale(_locale));
}

std::string RegionalDateTimeFormat::Format(UtcTime utc) const
{
    const std::time_t t = utc.time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[128];
    const std::size_t n = strftime_l(buffer, sizeof buffer, "%x %X", &parts, AsLocale(_locale));
    return std::string(buffer, n);
}

std::optional<UtcTime> RegionalDateTimeFormat::Parse(std::string_view text) const
{
    if (text.empty()) return std::nullopt;
    const std::string copy(text);
    std::tm parts{};
    const char* end = strptime_l(copy.c_str(), "%x %X", &parts, AsLocale(_locale));
    if (end == nullptr) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end != '\0') return std::nullopt;
    // timegm carries a day or a second that does not exist (30 February, a 60th second) over into
    // the next: such a text is not a date-time.
    std::tm normal = parts;
    const std::time_t t = timegm(&normal);
    if (t == static_cast<std::time_t>(-1) && parts.tm_year != 69) return std::nullopt;
    if (normal.tm_year != parts.tm_year || normal.tm_mon != parts.tm_mon || normal.tm_mday != parts.tm_mday ||
        normal.tm_hour != parts.tm_hour || normal.tm_min != parts.tm_min || normal.tm_sec != parts.tm_sec) {
        return std::nullopt;
    }
    return UtcTime{std::chrono::seconds{t}};
}

UtcTime SystemClock::UtcNow() const
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

LocalTime ToLocal(UtcTime utc)
{
    const std::time_t t = utc.time_since_epoch().count();
    std::tm parts{};
    localtime_r(&t, &parts);
    return LocalTime{std::chrono::seconds{t + parts.tm_gmtoff}};
}

std::string IsoUtcText(UtcTime utc)
{
    const std::time_t t = utc.time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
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
