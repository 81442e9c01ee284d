#include "app/page_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zarnavo::app::Backing;
using zarnavo::app::BackingFor;
using zarnavo::app::GameScreenFor;
using zarnavo::app::MAX_BACKING_PIXELS;
using zarnavo::app::PageMetrics;

namespace {

void ExpectScreen(const PageMetrics& page, int width, int height, float safeX, float safeY, float safeWidth,
                  float safeHeight, float dpi)
{
    const auto screen = GameScreenFor(page);
    EXPECT_EQ(screen.width, width);
    EXPECT_EQ(screen.height, height);
    EXPECT_FLOAT_EQ(screen.safeX, safeX);
    EXPECT_FLOAT_EQ(screen.safeY, safeY);
    EXPECT_FLOAT_EQ(screen.safeWidth, safeWidth);
    EXPECT_FLOAT_EQ(screen.safeHeight, safeHeight);
    EXPECT_NEAR(screen.dpi, dpi, 0.01f);
}

}  // namespace

// A phone's page: its CSS pixels times its ratio, the insets in those pixels, measured from the
// lower-left corner, and 160 dpi a ratio.
TEST(PageScreen, APhoneGetsItsDevicePixelsAndSafeArea)
{
    // A tall phone with a notch of 47 CSS pixels and a home bar of 34.
    ExpectScreen({390, 844, 47, 0, 34, 0, 3}, 1170, 2532, 0, 102, 1170, 2289, 480);
    ExpectScreen({360, 640, 0, 0, 0, 0, 2}, 720, 1280, 0, 0, 720, 1280, 320);
    // Rounded CSS sizes of a ratio that is not whole.
    ExpectScreen({392.7272, 850.9090, 24, 0, 0, 0, 2.75}, 1080, 2340, 0, 0, 1080, 2274, 440);
}

// Turned to landscape, the page gives the phone's portrait screen, its insets turned with it: the
// notch on the left is at the top.
TEST(PageScreen, ALandscapePageGivesThePortraitScreen)
{
    ExpectScreen({844, 390, 0, 34, 21, 47, 3}, 1170, 2532, 63, 102, 1170 - 63, 2532 - 141 - 102, 480);
    EXPECT_TRUE(zarnavo::app::IsLandscape({844, 390, 0, 0, 0, 0, 3}));
    EXPECT_FALSE(zarnavo::app::IsLandscape({390, 390, 0, 0, 0, 0, 3}));
}

// Very large pages keep their shape with fewer pixels; the density follows the pixels given.
TEST(PageScreen, TheBackingStoreIsCapped)
{
    const Backing monitor = BackingFor({3840, 2160, 0, 0, 0, 0, 1});
    EXPECT_LE(static_cast<double>(monitor.width) * monitor.height, MAX_BACKING_PIXELS);
    EXPECT_GT(static_cast<double>(monitor.width) * monitor.height, MAX_BACKING_PIXELS * 0.995);
    EXPECT_NEAR(static_cast<double>(monitor.width) / monitor.height, 3840.0 / 2160.0, 0.002);
    EXPECT_NEAR(GameScreenFor({3840, 2160, 0, 0, 0, 0, 1}).dpi, 160.0 * monitor.ratio, 0.01);
    // The tallest phones stay under the cap, at their full ratio.
    EXPECT_EQ(BackingFor({430, 932, 0, 0, 0, 0, 3}), (Backing{1290, 2796, 3.0}));
}

// What no page should report still gives a screen to play on.
TEST(PageScreen, NonsenseFromThePageFallsBackSafely)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(BackingFor({0, 0, 0, 0, 0, 0, 3}), (Backing{1, 1, 3.0}));
    EXPECT_EQ(BackingFor({390, 844, 0, 0, 0, 0, nan}), (Backing{390, 844, 1.0}));
    EXPECT_EQ(BackingFor({390, 844, 0, 0, 0, 0, -2}), (Backing{390, 844, 1.0}));
    EXPECT_EQ(BackingFor({nan, inf, 0, 0, 0, 0, 1}), (Backing{1, 1, 1.0}));
    // Insets that leave nothing, or that are not numbers, are no safe area.
    ExpectScreen({360, 640, 400, 0, 300, nan, 1}, 360, 640, 0, 0, 360, 640, 160);
    ExpectScreen({360, 640, -10, 200, 0, 200, 1}, 360, 640, 0, 0, 360, 640, 160);
}
