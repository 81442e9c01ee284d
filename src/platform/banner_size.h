#pragma once

#include "platform/mobile_ads.h"
#include "platform/screen.h"

namespace zarnavo::platform {

// Pixels per density-independent pixel on a screen of `dpi` dots per inch; a screen that does not
// say counts as a phone of 320 dpi.
float PixelsPerDp(float dpi);
// The anchored adaptive banner size of a phone screen held upright, `widthDp` wide (FULL_WIDTH: the
// screen's width): a sixth of a 320 to 480 dp wide phone, 50 to 90 dp high, never more than 15 % of
// the screen.
AdSize PortraitAdaptiveBannerSize(const Screen& screen, int widthDp);

}  // namespace zarnavo::platform
