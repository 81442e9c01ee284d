#pragma once

#include "platform/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarnavo::platform::sdl {

// The desktop's debug log: lines on the standard error stream, errors marked, when the environment
// sets ZARNAVO_DEBUG_LOG (as a phone's log, it is for developers, not for players at a terminal).
class DesktopDebugLog final : public DebugLog {
public:
    DesktopDebugLog() : _isOn(std::getenv("ZARNAVO_DEBUG_LOG") != nullptr) {}

    void Info(std::string_view line) override { Write("", line); }
    void Error(std::string_view line) override { Write("error: ", line); }

private:
    void Write(std::string_view level, std::string_view line) const
    {
        if (!_isOn) return;
        std::fprintf(stderr, "zarnavo: %.*s%.*s\n", static_cast<int>(level.size()), level.data(),
                     static_cast<int>(line.size()), line.data());
    }

    bool _isOn;
};

}  // namespace zarnavo::platform::sdl
