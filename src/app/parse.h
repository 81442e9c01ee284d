#pragma once

#include <array>
#include <charconv>
#include <string_view>

namespace zarnavo::app {

// Reads a whole text as a number of type T; false when anything is left over or it does not fit.
template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

// A finite number of at most a million in size, as screen measures are.
bool ParseFloat(std::string_view text, float& value);

// A screen size "WxH" in pixels, each 1 to 16384.
bool ParseSize(std::string_view text, int& width, int& height);

// A rectangle "X,Y,W,H" with a positive width and height.
bool ParseRect(std::string_view text, std::array<float, 4>& rect);

}  // namespace zarnavo::app
