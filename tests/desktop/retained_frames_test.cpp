#include "app/scene.h"
#include "desktop_fixture.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zarnavo;
using platform::Node;

// The real game with the build's pictures and fonts in the 640 x 1136 offscreen output, drawn each
// frame twice: by the offscreen platform's renderer, which repaints only what changed, and by a
// second renderer over the same resources that draws every frame whole. The whole frame is drawn over
// the output and read back, then the repainted frame's pixels are put back for its next frame.
class RetainedFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen.OpenVideo(error)) << error;
        game = &app::BuildScene(runtime, offscreen.headless.services);
        offscreen.Renderer()->SetView(game->WIN_SIZE);
        ASSERT_TRUE(offscreen.Renderer()->IsRetained());
        whole = std::make_unique<platform::sdl::TreeRenderer>(offscreen.Video()->Renderer(), offscreen.resources);
        whole->SetView(game->WIN_SIZE);
        whole->SetRetained(false);
        output = SDL_GetWindowSurface(offscreen.Video()->Window());
        ASSERT_NE(output, nullptr) << SDL_GetError();
        // The first start puts up the notification permission prompt; the player allows.
        offscreen.headless.RunFrame();
        Tap("StandIn/Permission/Allow");
    }

    void Tap(const char* name)
    {
        const Node* node = runtime.Root().FindDescendant(name);
        ASSERT_NE(node, nullptr) << name;
        platform::PointerInput input(runtime.Root());
        input.Press(platform::WorldTransformOf(*node).position);
        input.Release(platform::WorldTransformOf(*node).position);
    }

    std::vector<std::uint8_t> Pixels()
    {
        SDL_RenderFlush(offscreen.Video()->Renderer());
        const auto* bytes = static_cast<const std::uint8_t*>(output->pixels);
        return {bytes, bytes + static_cast<std::ptrdiff_t>(output->pitch) * output->h};
    }

    // Runs a frame, draws it both ways and tells where they differ first; counts the frames that
    // were repainted only in part.
    void Frame(const std::string& what)
    {
        offscreen.headless.RunFrame();
        offscreen.Renderer()->Draw(runtime.Root());
        const std::vector<std::uint8_t> repainted = Pixels();
        whole->Draw(runtime.Root());
        const std::vector<std::uint8_t> drawn = Pixels();
        ASSERT_EQ(repainted.size(), drawn.size());
        const auto differs = std::mismatch(repainted.begin(), repainted.end(), drawn.begin());
        if (differs.first != repainted.end()) {
            const auto at = differs.first - repainted.begin();
            ADD_FAILURE() << what << ", frame " << frames << ": the repainted frame differs at pixel ("
                          << (at % output->pitch) / 4 << ", " << at / output->pitch << ")";
        }
        // A window on the software path is shown only the repainted rectangles: every pixel that
        // changed since the last frame must lie in one of them, or the window keeps a stale one.
        if (previous.size() == repainted.size()) {
            const auto boxes = offscreen.Renderer()->Repainted();
            for (std::size_t at = 0; at < repainted.size(); at += 4) {
                if (std::memcmp(&repainted[at], &previous[at], 4) == 0) continue;
                const int x = static_cast<int>(at % output->pitch) / 4;
                const int y = static_cast<int>(at / output->pitch);
                const bool shown = std::any_of(boxes.begin(), boxes.end(), [&](const auto& box) {
                    return box.x0 <= x && x < box.x1 && box.y0 <= y && y < box.y1;
                });
                if (!shown) {
                    ADD_FAILURE() << what << ", frame " << frames << ": pixel (" << x << ", " << y
                                  << ") changed outside the repainted rectangles";
                    break;
                }
            }
        }
        previous = repainted;
        const std::int64_t area = std::int64_t{output->w} * output->h;
        if (offscreen.Renderer()->LastCounts().repainted < area) ++partFrames;
        std::memcpy(output->pixels, repainted.data(), repainted.size());
        ++frames;
    }

    std::string CreditText() const
    {
        const Node* credits = runtime.Root().FindDescendant("Credits Number");
        return credits != nullptr ? credits->GetBehaviour<platform::Label>()->text : "";
    }

    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs,
                                                   ZARNAVO_ASSETS, 5};
    platform::Runtime& runtime = offscreen.headless.runtime;
    engine::Game* game = nullptr;
    std::unique_ptr<platform::sdl::TreeRenderer> whole;
    SDL_Surface* output = nullptr;
    std::vector<std::uint8_t> previous;
    int frames = 0;
    int partFrames = 0;
};

TEST_F(RetainedFrames, AFrameRepaintedWhereItChangedIsTheWholeFrameThroughASpinAndAPopup)
{
    for (int i = 0; i < 10; ++i) Frame("the machine screen at rest");
    const std::string creditBefore = CreditText();
    Tap("Spin Button");
    Frame("the spin starting");
    ASSERT_TRUE(game->isSpinning);
    int moving = 0;
    for (; game->isSpinning && moving < 600; ++moving) Frame("the reels moving");
    EXPECT_GT(moving, 30);
    EXPECT_FALSE(game->isSpinning);
    EXPECT_NE(CreditText(), creditBefore) << "the credit label changes with the spin";
    for (int i = 0; i < 60; ++i) Frame("after the spin");

    game->ShowFreeCredits();
    for (int i = 0; i < 90; ++i) Frame("the free credits popup opening");
    const Node* popup = runtime.Root().FindDescendant("FreeView");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsActiveInHierarchy());

    // The output lost its pixels: the next frame is drawn whole again.
    SDL_FillRect(output, nullptr, 0);
    offscreen.Renderer()->RedrawAll();
    Frame("after the output was wiped");
    EXPECT_EQ(offscreen.Renderer()->LastCounts().repainted, std::int64_t{output->w} * output->h);
    Frame("after the output was wiped");
    // Most frames were repainted in part only, or the comparison would say little.
    EXPECT_GT(partFrames, frames / 2);
}

}  // namespace
