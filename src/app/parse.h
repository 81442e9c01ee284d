#pragma once

#include "platform/portable.h"

#include <array>
#include <string_view>

namespace zarnavo::app {

// Reads a whole text as a number of type T; false when anything is left over or it does not fit.
template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty()) return false;
    const auto [ptr, ec] = portable::FromChars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

// A finite number of at most a million in size, as screen measures are.
bool ParseFloat(std::string_view text, float& value);

// The largest phone screen the game emulates: so many pixels a side, and so many in all (an 8K
// display's worth), for every picture it draws is of that size.
inline constexpr int MAX_SCREEN_SIDE = 8192;
inline constexpr long long MAX_SCREEN_PIXELS = 8192LL * 4608;
inline constexpr std::string_view SCREEN_LIMITS = "at most 8192 pixels a side and 8192x4608 pixels in all";

// A screen size "WxH" in pixels, each side 1 to MAX_SCREEN_SIDE and at most MAX_SCREEN_PIXELS in all.
bool ParseSize(std::string_view text, int& width, int& height);

// A rectangle "X,Y,W,H" with a positive width and height.
bool ParseRect(std::string_view text, std::array<float, 4>& rect);

// Whether a safe area "X,Y,W,H" lies inside a screen of that size (a hundredth of a pixel of slack
// for the decimals).
bool IsInsideScreen(const std::array<float, 4>& rect, int width, int height);

}  // namespace zarnavo::app
