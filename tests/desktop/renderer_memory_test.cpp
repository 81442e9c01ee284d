#include "app/scene.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/node.h"
#include "platform/sdl/tree_renderer.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"

#include <SDL.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using namespace zarnavo;

// What SDL (and SDL_ttf and our PNG decoder on top of it) has allocated: the largest single block and the
// most held at once since the last Reset. Pixels of surfaces and software textures all come from here.
struct SdlMemory {
    static inline std::atomic<std::size_t> live{0};
    static inline std::atomic<std::size_t> peak{0};
    static inline std::atomic<std::size_t> largest{0};

    static void Note(void* block, std::size_t asked)
    {
        if (block == nullptr) return;
        const std::size_t now = live += malloc_usable_size(block);
        for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {}
        for (std::size_t seen = largest; asked > seen && !largest.compare_exchange_weak(seen, asked);) {}
    }
    static void Forget(void* block)
    {
        if (block != nullptr) live -= std::min<std::size_t>(live, malloc_usable_size(block));
    }
    static void* Malloc(std::size_t size)
    {
        void* block = std::malloc(size);
        Note(block, size);
        return block;
    }
    static void* Calloc(std::size_t count, std::size_t size)
    {
        void* block = std::calloc(count, size);
        Note(block, count * size);
        return block;
    }
    static void* Realloc(void* old, std::size_t size)
    {
        Forget(old);
        void* block = std::realloc(old, size);
        Note(block != nullptr ? block : old, size);
        return block;
    }
    static void Free(void* block)
    {
        Forget(block);
        std::free(block);
    }
    static void Reset()
    {
        peak = live.load();
        largest = 0;
    }
};

// The real machine screen with the build's pictures and fonts, drawn by the software renderer into
// the 640 x 1136 offscreen output through a view far smaller than the game's (as a safe area far
// larger than the screen would make it): everything is drawn many times too large, mostly off the
// output. What the renderer allocates stays within what the output needs.
TEST(RendererMemory, AnEnlargedViewAllocatesNoMoreThanTheOutputNeeds)
{
    // Blocks of the default allocator freed through these hooks are freed the same way.
    ASSERT_EQ(SDL_SetMemoryFunctions(SdlMemory::Malloc, SdlMemory::Calloc, SdlMemory::Realloc, SdlMemory::Free), 0);
    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen(platform::UtcTime{std::chrono::seconds{1740823200}}, prefs,
                                                   ZARNAVO_ASSETS, 5);
    std::string error;
    ASSERT_TRUE(offscreen.OpenVideo(error)) << error;
    platform::sdl::TreeRenderer& renderer = *offscreen.Renderer();
    platform::Runtime& runtime = offscreen.headless.runtime;
    engine::Game& game = app::BuildScene(runtime, offscreen.headless.services);
    const std::size_t outputBytes = std::size_t{640} * 1136 * 4;
    const auto draw = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            offscreen.headless.RunFrame();
            renderer.Draw(runtime.Root());
        }
    };

    renderer.SetView(game.WIN_SIZE);
    draw(5);
    SdlMemory::Reset();
    const std::size_t before = SdlMemory::live;
    draw(5);
    const std::size_t usual = SdlMemory::peak - before;

    for (const float zoom : {4.0f, 12.0f}) {
        SCOPED_TRACE(zoom);
        renderer.SetView({game.WIN_SIZE.x / zoom, game.WIN_SIZE.y / zoom});
        SdlMemory::Reset();
        const std::size_t start = SdlMemory::live;
        draw(5);
        EXPECT_LE(SdlMemory::largest, outputBytes + outputBytes / 4);
        EXPECT_LE(SdlMemory::peak - start, 8 * outputBytes) << "the usual frames held " << usual;
        EXPECT_GT(renderer.LastCounts().drawn, 0);
    }
}

}  // namespace
