#pragma once

#include <string_view>

namespace zarnavo::platform {

// A line of a settings or script file without its surrounding blanks, tabs and a Windows line end.
inline std::string_view TrimLine(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace zarnavo::platform
