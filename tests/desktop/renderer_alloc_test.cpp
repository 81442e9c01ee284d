#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/desktop_resources.h"
#include "platform/desktop/tree_renderer.h"
#include "platform/headless/headless_platform.h"

#include <SDL.h>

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
// into a 640 x 1136 canvas: once it has settled, drawing a frame allocates nothing.
TEST(RendererAllocations, SteadyFramesAllocateNothing)
{
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(canvas);
    ASSERT_NE(sdl, nullptr);
    {
        platform::MemoryPrefs prefs;
        platform::headless::HeadlessPlatform headless(platform::UtcTime{std::chrono::seconds{1740823200}}, prefs, 5);
        platform::desktop::DesktopResources resources(ZARNAVO_ASSETS);
        resources.AttachRenderer(sdl);
        platform::Services services{headless.clock, headless.random, prefs,       resources,
                                    headless.audio, headless.screen, headless.os, headless.deployment};
        platform::Runtime runtime;
        engine::Game& game = app::BuildScene(runtime, services);
        platform::desktop::TreeRenderer renderer(sdl, resources);
        renderer.SetView(game.WIN_SIZE);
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
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(canvas);
}

}  // namespace
