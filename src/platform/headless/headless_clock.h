#pragma once

#include "platform/clock.h"

namespace zarnavo::platform::headless {

// A clock whose "now" is set by its owner; local time follows the process's TZ.
class HeadlessClock final : public Clock {
public:
    explicit HeadlessClock(UtcTime now, const std::string& localeName = "");

    void Set(UtcTime now) { _now = now; }
    void Advance(std::chrono::seconds by) { _now += by; }

    UtcTime UtcNow() const override { return _now; }
    LocalTime LocalNow() const override { return ToLocal(_now); }
    std::string FormatDateTime(UtcTime utc) const override { return _format.Format(utc); }
    std::optional<UtcTime> ParseDateTime(std::string_view text) const override { return _format.Parse(text); }

private:
    UtcTime _now;
    RegionalDateTimeFormat _format;
};

}  // namespace zarnavo::platform::headless
