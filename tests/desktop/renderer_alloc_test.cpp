#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Counts the allocations made while counting is on; this test program replaces operator new.
bool isCountingAllocations = false;
int allocations = 0;

}  // namespace

// Kept out of line, so that the compiler does not pair an inlined free with the new expression.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (isCountingAllocations) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using namespace zarnavo;

// The real machine screen with the build's pictures and fonts, drawn by the software renderer
// into the 640 x 1136 offscreen output: once it has settled, drawing a frame allocates nothing.
TEST(RendererAllocations, SteadyFramesAllocateNothing)
{
    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen(platform::UtcTime{std::chrono::seconds{1740823200}}, prefs,
                                                   ZARNAVO_ASSETS, 5);
    std::string error;
    ASSERT_TRUE(offscreen.OpenVideo(error)) << error;
    platform::sdl::TreeRenderer& renderer = *offscreen.Renderer();
    platform::Runtime& runtime = offscreen.headless.runtime;
    engine::Game& game = app::BuildScene(runtime, offscreen.headless.services);
    renderer.SetView(game.WIN_SIZE);
    // The runtime is stepped by hand, the clock held still: no countdown changes its text.
    double time = 0.0;
    const auto frames = [&](int count, bool counted) {
        for (int i = 0; i < count; ++i) {
            runtime.RunFrame(time += 1.0 / 60.0);
            isCountingAllocations = counted;
            renderer.Draw(runtime.Root());
            isCountingAllocations = false;
        }
    };
    frames(3, false);
    allocations = 0;
    frames(30, true);
    EXPECT_EQ(allocations, 0) << "idle machine screen";
    EXPECT_GT(renderer.LastCounts().drawn, 50);

    game.StartSpin();
    ASSERT_TRUE(game.isSpinning);
    frames(40, false);
    allocations = 0;
    frames(20, true);
    EXPECT_TRUE(game.isSpinning);
    EXPECT_EQ(allocations, 0) << "spinning reels";
    EXPECT_GT(renderer.LastCounts().culled, 0);  // cells outside the reel windows
}

}  // namespace
