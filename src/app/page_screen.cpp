#include "app/page_screen.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::app {

namespace {

// A size or inset the page reported: negative, NaN or infinite counts as none.
double Sane(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

int Pixels(double value)
{
    return std::max(1, static_cast<int>(std::lround(std::min(value, 1e6))));
}

}  // namespace

Backing BackingFor(const PageMetrics& page)
{
    const double width = Sane(page.cssWidth);
    const double height = Sane(page.cssHeight);
    double ratio = Sane(page.pixelRatio) > 0.0 ? page.pixelRatio : 1.0;
    const double area = width * height * ratio * ratio;
    if (area > MAX_BACKING_PIXELS) ratio *= std::sqrt(MAX_BACKING_PIXELS / area);
    Backing backing{Pixels(width * ratio), Pixels(height * ratio), ratio};
    // Rounding may step over the cap by a row or a column.
    while (static_cast<double>(backing.width) * backing.height > MAX_BACKING_PIXELS) {
        if (backing.width > backing.height) {
            --backing.width;
        } else {
            --backing.height;
        }
    }
    return backing;
}

bool IsLandscape(const PageMetrics& page)
{
    return Sane(page.cssWidth) > Sane(page.cssHeight);
}

platform::Screen GameScreenFor(const PageMetrics& page)
{
    const Backing backing = BackingFor(page);
    double top = Sane(page.insetTop) * backing.ratio;
    double right = Sane(page.insetRight) * backing.ratio;
    double bottom = Sane(page.insetBottom) * backing.ratio;
    double left = Sane(page.insetLeft) * backing.ratio;
    int width = backing.width;
    int height = backing.height;
    if (IsLandscape(page)) {
        std::swap(width, height);
        const double turnedTop = left;
        left = bottom;
        bottom = right;
        right = top;
        top = turnedTop;
    }
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Insets that leave no room are not a safe area: the whole screen is taken then.
    if (left + right >= w) left = right = 0.0;
    if (top + bottom >= h) top = bottom = 0.0;
    platform::Screen screen = platform::Screen::Full(width, height, static_cast<float>(160.0 * backing.ratio));
    screen.safeX = static_cast<float>(left);
    screen.safeY = static_cast<float>(bottom);
    screen.safeWidth = static_cast<float>(w - left - right);
    screen.safeHeight = static_cast<float>(h - top - bottom);
    return screen;
}

}  // namespace zarnavo::app
