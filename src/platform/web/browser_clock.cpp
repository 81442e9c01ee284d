#include "platform/web/browser_clock.h"

#include "platform/clock.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace zarnavo::platform::web {

namespace {

// clang-format off
// The browser's zone offset from UTC, in seconds east, at an instant of any year.
EM_JS(double, BrowserZoneOffset, (double utcSeconds), {
    const offset = -new Date(utcSeconds * 1000).getTimezoneOffset() * 60;
    return Number.isFinite(offset) ? offset : 0;
});
// clang-format on

UtcTime BrowserNow()
{
    return UtcTime{std::chrono::milliseconds{static_cast<std::int64_t>(std::floor(emscripten_date_now()))}};
}

long BrowserOffsetAt(std::int64_t utcSeconds)
{
    return static_cast<long>(BrowserZoneOffset(static_cast<double>(utcSeconds)));
}

}  // namespace

void UseBrowserClock()
{
    UseClockReading({.now = BrowserNow, .zoneOffset = BrowserOffsetAt});
}

}  // namespace zarnavo::platform::web
