#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zarnavo::testing {

// Puts the process in a time zone for the life of the object, and back in the one it had after.
// POSIX zone texts ("CET-1CEST,M3.5.0,M10.5.0/3") need no zone database.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (_old) {
            setenv("TZ", _old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> _old;
};

// Central European time, with its summer time from the last Sunday of March to the last of October.
inline constexpr const char* BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace zarnavo::testing
