/*
 * Turns deployment settings, numbers and times into the text that the games screens show. The
 * functions keep no state and don't call one another; two of them hand back references to the
 * caller's strings.
 */
#include "platform/standin/games_text.h"

#include <chrono>
#include <cstdio>

namespace zarnavo::platform::standin {

// The entries hold references into `d`, not copies, so `d` must outlive the array.
std::array<Achievement, 8> AchievementsOf(const DeploymentSettings& d)
{
    return {{
        {d.achievementSuperTriple, d.achievementSuperTripleName, d.achievementSuperTripleDescription},
        {d.achievementTriple7, d.achievementTriple7Name, d.achievementTriple7Description},
        {d.achievementTriple3Bar, d.achievementTriple3BarName, d.achievementTriple3BarDescription},
        {d.achievementTriple2Bar, d.achievementTriple2BarName, d.achievementTriple2BarDescription},
        {d.achievementTriple1Bar, d.achievementTriple1BarName, d.achievementTriple1BarDescription},
        {d.achievementTwins, d.achievementTwinsName, d.achievementTwinsDescription},
        {d.achievementTriplets, d.achievementTripletsName, d.achievementTripletsDescription},
        {d.achievementQuadruplets, d.achievementQuadrupletsName, d.achievementQuadrupletsDescription},
    }};
}

std::string Grouped(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    std::string text = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one with 6 and
        // one with 3 left. The `i > sign` test keeps "-123456" from becoming "-,123,456".
        if (i > sign && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string DateText(UtcTime time, bool withTime)
{
    using namespace std::chrono;
    constexpr std::array<const char*, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Floor, unlike a cast, rounds down before 1970 too, so the clock part is never negative.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[64];
    // March is 3, and (3 + 11) % 12 = 2 picks "Mar"; the remainder keeps the index inside the
    // table.
    std::snprintf(text, sizeof text, "%u %s %d", static_cast<unsigned>(date.day()),
                  MONTHS[(static_cast<unsigned>(date.month()) + 11) % 12], static_cast<int>(date.year()));
    std::string shown = text;
    if (withTime) {
        std::snprintf(text, sizeof text, ", %02d:%02d UTC", static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()));
        shown += text;
    }
    return shown;
}

// Returns one of its arguments by reference, so don't keep the result of a call with temporaries.
const std::string& Shown(const std::string& name, const std::string& id)
{
    return name.empty() ? id : name;
}

}  // namespace zarnavo::platform::standin
