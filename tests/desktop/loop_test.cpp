#include "platform/desktop/frame_pacer.h"
#include "platform/sdl/video.h"
#include "platform/sdl/view_mapping.h"

#include <gtest/gtest.h>

namespace {

using namespace zarnavo::platform::desktop;
using namespace zarnavo::platform::sdl;
using zarnavo::platform::Vec2;

constexpr double FRAME = 1.0 / 60.0;

TEST(FramePacing, KeepsAnEvenScheduleAndForgivesLongStalls)
{
    FramePacer pacer;
    // The first frame ends 4 ms in: the next is due a frame later.
    EXPECT_NEAR(pacer.WaitAfterFrame(0.004, FRAME), FRAME, 1e-12);
    // Frames keep to the schedule: a frame that ends 3 ms after its start waits out the rest.
    const double second = 0.004 + FRAME;
    EXPECT_NEAR(pacer.WaitAfterFrame(second + 0.003, FRAME), FRAME - 0.003, 1e-12);
    // A frame 5 ms over its budget is followed at once, and the one after catches up.
    const double third = second + FRAME;
    EXPECT_EQ(pacer.WaitAfterFrame(third + FRAME + 0.005, FRAME), 0.0);
    EXPECT_NEAR(pacer.WaitAfterFrame(third + FRAME + 0.006, FRAME), FRAME - 0.006, 1e-12);
    // After a stall of a second the schedule starts afresh instead of running frames back to back.
    const double late = third + 1.0;
    EXPECT_EQ(pacer.WaitAfterFrame(late, FRAME), 0.0);
    EXPECT_NEAR(pacer.WaitAfterFrame(late + 0.002, FRAME), FRAME - 0.002, 1e-12);
}

TEST(WindowFit, ShrinksAPhoneToTheDisplayNeverEnlarges)
{
    struct Case {
        int phoneW, phoneH, usableW, usableH, width, height;
    };
    for (const Case c : {Case{640, 1136, 1920, 1300, 640, 1136}, Case{640, 1136, 1920, 1040, 550, 977},
                         Case{1080, 1920, 1920, 1080, 571, 1015}, Case{1080, 1920, 500, 4000, 500, 888},
                         Case{640, 1136, 0, 0, 640, 1136}}) {
        const WindowFit fit = FitWindow(c.phoneW, c.phoneH, c.usableW, c.usableH);
        EXPECT_EQ(fit.width, c.width) << c.phoneW << "x" << c.phoneH << " on " << c.usableW << "x" << c.usableH;
        EXPECT_EQ(fit.height, c.height) << c.phoneW << "x" << c.phoneH << " on " << c.usableW << "x" << c.usableH;
        EXPECT_LE(fit.scale, 1.0f);
    }
}

TEST(DisplayPath, GlThatDrawsOnTheProcessorIsToldFromAGraphicsCard)
{
    using zarnavo::platform::sdl::IsSoftwareRasteriser;
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on softpipe", true},
        {"Software Rasterizer", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // A graphics card's driver may name the LLVM it compiles shaders with.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 620)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

TEST(ViewMapping, CentresTheViewWithYUp)
{
    // A 640 x 1136 view in a window half its size.
    const ViewMapping half = ViewMapping::Fit(320.0f, 568.0f, Vec2{640.0f, 1136.0f});
    EXPECT_FLOAT_EQ(half.scale, 0.5f);
    EXPECT_FLOAT_EQ(half.PixelX(0.0f), 160.0f);
    EXPECT_FLOAT_EQ(half.PixelY(568.0f), 0.0f);     // the top edge
    EXPECT_FLOAT_EQ(half.PixelY(-568.0f), 568.0f);  // the bottom edge
    const Vec2 back = half.ToDesign(40.0f, 100.0f);
    EXPECT_FLOAT_EQ(back.x, -240.0f);
    EXPECT_FLOAT_EQ(back.y, 368.0f);
    // A wider output keeps the proportions: the height decides and the sides stay empty.
    const ViewMapping wide = ViewMapping::Fit(1000.0f, 568.0f, Vec2{640.0f, 1136.0f});
    EXPECT_FLOAT_EQ(wide.scale, 0.5f);
    EXPECT_FLOAT_EQ(wide.PixelX(-320.0f), 340.0f);
}

// Whatever the window's shape, the phone screen keeps its proportions, centred between bars, and a
// click maps back through the same transform the renderer draws with. The renderer draws at the
// window's pixel size, which on a high-density display is a multiple of the size its events use.
TEST(ViewMapping, WindowSizesToTheViewAndBack)
{
    struct Case {
        const char* what;
        float width, height;  // the window, in the units of its events
        float density;        // pixels per such unit
        float scale;          // pixels per design unit
        ViewMapping::PixelBox view;
    };
    const Vec2 design{640.0f, 1136.0f};
    for (const Case c : {
             Case{"the design size", 640, 1136, 1, 1.0f, {0, 0, 640, 1136}},
             Case{"shrunk to a laptop", 550, 977, 1, 550.0f / 640.0f, {0, 0, 550, 977}},
             Case{"maximised on a landscape monitor", 1920, 1080, 1, 1080.0f / 1136.0f, {656, 0, 1264, 1080}},
             Case{"fullscreen on a monitor turned upright", 1080, 1920, 1, 1080.0f / 640.0f, {0, 2, 1080, 1919}},
             Case{"a wide, low window", 1000, 300, 1, 300.0f / 1136.0f, {415, 0, 585, 300}},
             Case{"twice as many pixels as units", 400, 710, 2, 800.0f / 640.0f, {0, 0, 800, 1420}},
         }) {
        SCOPED_TRACE(c.what);
        const ViewMapping drawn = ViewMapping::Fit(c.width * c.density, c.height * c.density, design);
        const ViewMapping clicked = ViewMapping::Fit(c.width, c.height, design);
        EXPECT_NEAR(drawn.scale, c.scale, 1e-5f);
        EXPECT_EQ(drawn.ViewPixels(design), c.view);
        // The spin button's corner, drawn at a pixel, is clicked at that pixel's window position.
        for (const Vec2 point : {Vec2{270.0f, -480.0f}, Vec2{-320.0f, 568.0f}, Vec2{0.0f, 0.0f}}) {
            const Vec2 back = clicked.ToDesign(drawn.PixelX(point.x) / c.density, drawn.PixelY(point.y) / c.density);
            EXPECT_NEAR(back.x, point.x, 1e-3f);
            EXPECT_NEAR(back.y, point.y, 1e-3f);
        }
        // The window's corner is on a bar when the shapes differ, on the view when they match.
        const Vec2 corner = clicked.ToDesign(0.5f, 0.5f);
        EXPECT_EQ(ViewMapping::IsOnView(corner, design), c.view.x0 == 0 && c.view.y0 == 0);
    }
}

}  // namespace
