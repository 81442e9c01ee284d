#include "app/scene.h"
#include "desktop_fixture.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/node.h"
#include "platform/secure_prefs.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace zarnavo;

struct FirstFrameCase {
    int width;
    int height;
    bool ahead;           // PrepareAhead before the first frame drawn, as the play command does
    std::size_t workers;  // none: the render thread paints the pictures with the renderer's own copies
};

std::string CaseName(const ::testing::TestParamInfo<FirstFrameCase>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
           (info.param.ahead ? "Ahead" : "InTheFrame") + (info.param.workers > 0 ? "OnWorkers" : "OnTheRenderThread");
}

// Named, not dumped as bytes (with the padding's leftovers) in the test's listing.
void PrintTo(const FirstFrameCase& param, std::ostream* out)
{
    *out << param.width << "x" << param.height << (param.ahead ? " ahead" : "") << ", " << param.workers << " workers";
}

// The real game's first frame at a screen size, its pictures prepared by the renderer's own copies
// (on worker threads, or on the render thread when it has none), set against the same frame drawn by
// a second renderer over the same resources afterwards, which paints every picture through SDL's
// render target.
class FirstFrame : public ::testing::TestWithParam<FirstFrameCase> {
protected:
    void SetUp() override
    {
        // A phone of that many pixels, all of them safe: the game's design units scale to them.
        platform::Screen& screen = offscreen.headless.screen;
        screen.width = GetParam().width;
        screen.height = GetParam().height;
        screen.safeWidth = static_cast<float>(screen.width);
        screen.safeHeight = static_cast<float>(screen.height);
        std::string error;
        ASSERT_TRUE(offscreen.OpenVideo(error)) << error;
        game = &app::BuildScene(runtime, offscreen.headless.services);
        offscreen.Renderer()->SetView(game->WIN_SIZE);
        output = SDL_GetWindowSurface(offscreen.Video()->Window());
        ASSERT_NE(output, nullptr) << SDL_GetError();
    }

    std::vector<std::uint8_t> Pixels()
    {
        SDL_RenderFlush(offscreen.Video()->Renderer());
        const auto* bytes = static_cast<const std::uint8_t*>(output->pixels);
        return {bytes, bytes + static_cast<std::ptrdiff_t>(output->pitch) * output->h};
    }

    // Where two frames first differ, or an empty text when they are the same.
    std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const
    {
        if (a.size() != b.size()) return "the frames differ in size";
        const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
        if (differs.first == a.end()) return "";
        const auto at = differs.first - a.begin();
        return "the frames differ at pixel (" + std::to_string((at % output->pitch) / 4) + ", " +
               std::to_string(at / output->pitch) + ")";
    }

    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs,
                                                   ZARNAVO_ASSETS, 5};
    platform::Runtime& runtime = offscreen.headless.runtime;
    engine::Game* game = nullptr;
    SDL_Surface* output = nullptr;
};

TEST_P(FirstFrame, PicturesPreparedAsideMatchThoseOfSdl)
{
    platform::sdl::TreeRenderer& renderer = *offscreen.Renderer();
    // Workers even on a machine of one core, or none even on a machine of many.
    renderer.SetWorkerCount(GetParam().workers);
    // The game lays out its screen in its first frame.
    offscreen.headless.RunFrame();
    if (GetParam().ahead) {
        renderer.PrepareAhead(runtime.Root());
        offscreen.headless.RunFrame();
    }
    renderer.Draw(runtime.Root());
    const std::vector<std::uint8_t> first = Pixels();
    // The background, the machine's frame and its panels at least: tiled, sliced and tinted pictures.
    EXPECT_GE(renderer.LastCounts().preparedAside, 3);
    const int prepared = renderer.LastCounts().prepared;

    platform::sdl::TreeRenderer other(offscreen.Video()->Renderer(), offscreen.resources);
    other.SetView(game->WIN_SIZE);
    other.SetPaintsOwnCopies(false);
    other.Draw(runtime.Root());
    EXPECT_EQ(other.LastCounts().preparedAside, 0);
    EXPECT_EQ(other.LastCounts().prepared, prepared);
    EXPECT_EQ(Difference(first, Pixels()), "");

    // The next frame, repainted where it changed over the first one, still shows what a whole
    // frame of the render thread's pictures does.
    std::copy(first.begin(), first.end(), static_cast<std::uint8_t*>(output->pixels));
    offscreen.headless.RunFrame();
    renderer.Draw(runtime.Root());
    const std::vector<std::uint8_t> second = Pixels();
    other.RedrawAll();
    other.Draw(runtime.Root());
    EXPECT_EQ(Difference(second, Pixels()), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstFrame,
                         ::testing::Values(FirstFrameCase{640, 1136, false, 2}, FirstFrameCase{640, 1136, true, 2},
                                           FirstFrameCase{1080, 1920, false, 2}, FirstFrameCase{1080, 1920, true, 2},
                                           FirstFrameCase{640, 1136, false, 0}, FirstFrameCase{1080, 1920, true, 0}),
                         CaseName);

}  // namespace
