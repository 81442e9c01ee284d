#pragma once

namespace zarnavo::platform::web {

// Makes the system clock read the browser's own clock and zone: the C library's reading of them
// wraps in January 2038 (its time_t is 32 bits wide). Once at start, before any clock is read.
void UseBrowserClock();

}  // namespace zarnavo::platform::web
