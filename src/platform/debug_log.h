#pragma once

#include <string_view>

namespace zarnavo::platform {

// The system's debug log (the phone's log, a terminal on the desktop): lines for developers, never
// shown to the player.
class DebugLog {
public:
    virtual ~DebugLog() = default;
    virtual void Info(std::string_view line) = 0;
    virtual void Error(std::string_view line) = 0;
};

}  // namespace zarnavo::platform
