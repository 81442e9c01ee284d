/*
 * Turns text into bounded numbers, screen sizes and rectangles, each number going through
 * ParseNumber, so stray characters fail the parse.
 */
#include "app/parse.h"

#include <cmath>

namespace zarnavo::app {

bool ParseFloat(std::string_view text, float& value)
{
    double number = 0.0;
    if (!ParseNumber(text, number) || !std::isfinite(number) || std::abs(number) > 1e6) return false;
    value = static_cast<float>(number);
    return true;
}

bool ParseSize(std::string_view text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    // The product is taken in 64 bits. 8192x8192 passes both side limits but fails on the total,
    // 67108864 against 37748736.
    return x != std::string_view::npos && ParseNumber(text.substr(0, x), width) &&
           ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0 && width <= MAX_SCREEN_SIDE &&
           height <= MAX_SCREEN_SIDE && static_cast<long long>(width) * height <= MAX_SCREEN_PIXELS;
}

bool ParseRect(std::string_view text, std::array<float, 4>& rect)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        // Fields one to three need a comma after them and the fourth must have none, so "1,2,3"
        // and "1,2,3,4,5" both fail.
        if ((i < 3) == (comma == std::string_view::npos) || !ParseFloat(text.substr(0, comma), rect[i])) return false;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return rect[2] > 0.0f && rect[3] > 0.0f;
}

bool IsInsideScreen(const std::array<float, 4>& rect, int width, int height)
{
    constexpr double SLACK = 0.01;
    const double x = rect[0];
    const double y = rect[1];
    return x >= -SLACK && y >= -SLACK && x + rect[2] <= width + SLACK && y + rect[3] <= height + SLACK;
}

}  // namespace zarnavo::app
