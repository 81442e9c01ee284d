#pragma once

#include <string>
#include <string_view>

namespace zarnavo::app {

// A JSON string literal of a text, quotes included.
std::string JsonString(std::string_view text);

}  // namespace zarnavo::app
