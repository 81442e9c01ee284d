#include "platform/clock.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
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
    const std::time_t t = timegm(&parts);
    if (t == static_cast<std::time_t>(-1) && parts.tm_year != 69) return std::nullopt;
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
    // Exactly "YYYY-MM-DDTHH:MM:SSZ": strptime alone would take shorter or signed fields.
    if (text.size() != 20) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char want = "0000-00-00T00:00:00Z"[i];
        if (want == '0' ? (c < '0' || c > '9') : c != want) return std::nullopt;
    }
    const std::string copy(text);
    std::tm parts{};
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return UtcTime{std::chrono::seconds{static_cast<long long>(timegm(&parts))}};
}

}  // namespace zarnavo::platform
