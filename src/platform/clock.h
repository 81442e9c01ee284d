#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarnavo::platform {

// Instants that decide availability are UTC; notification times are local wall-clock times. Both
// are kept to the millisecond, as the system's clock gives them; what needs whole seconds (the
// stored text of a date-time, the countdowns, a notification's delay) rounds where it needs them.
using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;
using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// Wall-clock time and the regional text form of a date-time. The game reads "now" only through here,
// so tests and play scripts can fix it.
class Clock {
public:
    virtual ~Clock() = default;

    virtual UtcTime UtcNow() const = 0;
    virtual LocalTime LocalNow() const = 0;

    // The stored text of a UTC instant: the regional "short date and long time" form, no zone.
    virtual std::string FormatDateTime(UtcTime utc) const = 0;
    // Reads a text written by FormatDateTime back; nothing when it is not in that form or names a
    // date or time that does not exist.
    virtual std::optional<UtcTime> ParseDateTime(std::string_view text) const = 0;
};

// The regional date-time form of one locale (LC_TIME), shared by the clocks of every backend.
// An empty name means the process's environment; a locale that is not installed falls back to "C".
class RegionalDateTimeFormat {
public:
    explicit RegionalDateTimeFormat(const std::string& localeName = "");
    ~RegionalDateTimeFormat();
    RegionalDateTimeFormat(const RegionalDateTimeFormat&) = delete;
    RegionalDateTimeFormat& operator=(const RegionalDateTimeFormat&) = delete;

    std::string Format(UtcTime utc) const;
    std::optional<UtcTime> Parse(std::string_view text) const;

private:
    void* _locale;  // locale_t, kept opaque so that users need not include <locale.h>
};

// Converts a UTC instant to the process's local wall-clock time (the TZ environment variable).
LocalTime ToLocal(UtcTime utc);
// The UTC instant of a local wall-clock time in the process's time zone. A time that the zone skips
// (the hour a clock jumps forward) reads as the time the clock shows after the jump; one that it
// shows twice (the hour a clock goes back), as the earlier of the two.
UtcTime ToUtc(LocalTime local);
// A local time in ISO 8601 with its offset from UTC in the process's time zone:
// "2025-12-24T14:05:00+01:00". Notification fire times are shown in this form.
std::string FormatLocalIso(LocalTime local);
// The same for a local time whose instant is known, which gives the offset: in the hour a clock
// goes back, the wall clock shows each time twice, with two offsets.
std::string FormatLocalIso(LocalTime local, UtcTime utc);
// Reads "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "-HH:MM", or "Z") back into the UTC instant it names and
// its local wall-clock time; nothing for any other text.
struct ZonedTime {
    UtcTime utc;
    LocalTime local;
};
std::optional<ZonedTime> ParseLocalIso(std::string_view text);

// A UTC instant in ISO 8601, "2025-03-01T10:00:00Z": the one form that reads the same in every region.
std::string IsoUtcText(UtcTime utc);
// Reads that form back; nothing for any other text or for a date or time that does not exist
// (30 February, hour 24, a 60th second).
std::optional<UtcTime> ParseIsoUtc(std::string_view text);

// Where the system's time and the zone's offset are read: the C library's clock and zone unless a
// backend hands its own (a page's C library reads the browser's clock into a time_t that ends in
// 2038). Handed once at start, before any clock is read; a field left null keeps the C library's.
struct ClockReading {
    UtcTime (*now)() = nullptr;
    // The zone's offset from UTC, in seconds east, at a UTC instant.
    long (*zoneOffset)(std::int64_t utcSeconds) = nullptr;
};
void UseClockReading(ClockReading reading);

// The operating system's clock, in the process's regional format and time zone.
class SystemClock final : public Clock {
public:
    UtcTime UtcNow() const override;
    LocalTime LocalNow() const override { return ToLocal(UtcNow()); }
    std::string FormatDateTime(UtcTime utc) const override { return _format.Format(utc); }
    std::optional<UtcTime> ParseDateTime(std::string_view text) const override { return _format.Parse(text); }

private:
    RegionalDateTimeFormat _format;
};

}  // namespace zarnavo::platform
