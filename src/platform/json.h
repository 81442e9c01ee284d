#pragma once

#include <string>
#include <string_view>

namespace zarnavo::platform {

// A JSON string literal of a text, quotes included: what the play scripts' dumps print.
std::string JsonString(std::string_view text);

}  // namespace zarnavo::platform
