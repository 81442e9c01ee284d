/*
 * Converts the screen's pixels to dp, then derives the banner's height from its width and caps it
 * by the screen's height.
 */
#include "platform/banner_size.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::platform {

float PixelsPerDp(float dpi)
{
    return dpi > 0.0f ? dpi / 160.0f : 2.0f;
}

AdSize PortraitAdaptiveBannerSize(const Screen& screen, int widthDp)
{
    const float density = PixelsPerDp(screen.dpi);
    const int width =
        widthDp == FULL_WIDTH ? static_cast<int>(std::lround(static_cast<float>(screen.width) / density)) : widthDp;
    const float screenHeightDp = static_cast<float>(screen.height) / density;
    const float height = std::clamp(std::round(static_cast<float>(width) / 6.4f), 50.0f, 90.0f);
    // Applied last, the cap overrides the 50 dp minimum: a 300 dp high screen gives 45.
    return {width, static_cast<int>(std::min(height, std::floor(screenHeightDp * 0.15f)))};
}

}  // namespace zarnavo::platform
