/*
 * Starts the clock at `now` and hands the locale name to its date format.
 */
#include "platform/headless/headless_clock.h"

namespace zarnavo::platform::headless {

HeadlessClock::HeadlessClock(UtcTime now, const std::string& localeName) : _now(now), _format(localeName) {}

}  // namespace zarnavo::platform::headless
