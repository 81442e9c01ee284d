#pragma once

#include "platform/screen.h"

namespace zarnavo::app {

// What a browser page reports of itself, in CSS pixels: the size the canvas takes on the page, the
// safe-area insets (CSS env(safe-area-inset-*), which a page with viewport-fit=cover gets on a phone
// with a notch or rounded corners) and the device pixel ratio.
struct PageMetrics {
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    double insetTop = 0.0;
    double insetRight = 0.0;
    double insetBottom = 0.0;
    double insetLeft = 0.0;
    double pixelRatio = 1.0;
};

// The most pixels the canvas's backing store holds: 2048 x 2048, more than the tallest phones give
// (1290 x 2796 at a ratio of 3) and well below what a 4K monitor would (3840 x 2160). The game's art
// is drawn for 640 x 1136, so more pixels than this only cost fill rate and memory.
inline constexpr double MAX_BACKING_PIXELS = 2048.0 * 2048.0;

// The canvas's backing store: its size in pixels and the pixels per CSS pixel it was made with.
struct Backing {
    int width = 1;
    int height = 1;
    double ratio = 1.0;
    friend bool operator==(const Backing&, const Backing&) = default;
};

// The backing store for a page: its CSS size times the device pixel ratio, the ratio lowered evenly
// when that would hold more than MAX_BACKING_PIXELS. A page with no size yet, or a ratio that is
// not a positive number, gets one pixel per CSS pixel and at least one pixel each way.
Backing BackingFor(const PageMetrics& page);

// Whether the page is wider than it is tall: a phone turned to landscape, or a desktop browser.
bool IsLandscape(const PageMetrics& page);

// The phone screen the game lays itself out for: the backing store's pixels, the safe area inside
// the insets (in backing pixels, origin at the lower-left corner, as platform::Screen has it), and
// 160 dpi per pixel of ratio (a CSS pixel is a density-independent unit). The game is a portrait
// game: a page in landscape gives the phone's portrait screen, the page turned a quarter to the
// right with its insets (the left one becomes the top one), so that turning the phone back shows
// the game full screen.
platform::Screen GameScreenFor(const PageMetrics& page);

}  // namespace zarnavo::app
