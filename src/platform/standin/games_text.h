#pragma once

#include "platform/clock.h"
#include "platform/deployment.h"

#include <array>
#include <cstdint>
#include <string>

// What the games services' screens on the stand-in layer show of the app's leaderboard and
// achievements: the sandbox's and the games server's client's alike.
namespace zarnavo::platform::standin {

// An achievement as the service's console holds it.
struct Achievement {
    const std::string& id;
    const std::string& name;
    const std::string& description;
};

// The app's achievements in the order the service lists them.
std::array<Achievement, 8> AchievementsOf(const DeploymentSettings& d);

// "1,234,567".
std::string Grouped(std::int64_t value);

// "1 Mar 2025", and with the time "1 Mar 2025, 10:00 UTC".
std::string DateText(UtcTime time, bool withTime);

// The name the service shows, or the id when the settings give none.
const std::string& Shown(const std::string& name, const std::string& id);

}  // namespace zarnavo::platform::standin
