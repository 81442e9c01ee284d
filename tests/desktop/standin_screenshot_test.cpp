#include "app/scene.h"
#include "desktop_fixture.h"
#include "engine/game.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zarnavo;
using desktop_test::PixelAt;
using desktop_test::Rgba;
using platform::Node;
using platform::standin::Layer;
using platform::standin::Screen;
using platform::standin::Strip;

Rgba Of(platform::Color c)
{
    const auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
    return {channel(c.r), channel(c.g), channel(c.b), 255};
}

bool IsNear(Rgba a, Rgba b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The real game on the offscreen bundle, with the build's pictures and fonts, drawn by the software
// renderer into a 640 x 1136 output, as a screenshot draws it.
class StandInShot : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen.OpenVideo(error)) << error;
        game = &app::BuildScene(runtime, offscreen.headless.services);
        offscreen.Renderer()->SetView(game->WIN_SIZE);
        // The first start puts up the notification permission prompt; the player allows.
        offscreen.headless.RunFrame();
        const Node* allow = runtime.Root().FindDescendant("StandIn/Permission/Allow");
        ASSERT_NE(allow, nullptr);
        platform::PointerInput input(runtime.Root());
        input.Press(platform::WorldTransformOf(*allow).position);
        input.Release(platform::WorldTransformOf(*allow).position);
        offscreen.headless.RunFrame();
        ASSERT_TRUE(game->GetNotifications().HasNotificationPermission());
    }

    void TearDown() override
    {
        for (SDL_Surface* shot : shots) SDL_FreeSurface(shot);
    }

    // Runs frames, draws the last one and reads it back.
    SDL_Surface* Shoot(int frames)
    {
        for (int i = 0; i < frames; ++i) offscreen.headless.RunFrame();
        offscreen.Renderer()->Draw(runtime.Root());
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_RGB888);
        EXPECT_EQ(SDL_RenderReadPixels(offscreen.Video()->Renderer(), nullptr, SDL_PIXELFORMAT_RGB888, shot->pixels,
                                       shot->pitch),
                  0)
            << SDL_GetError();
        shots.push_back(shot);
        return shot;
    }

    // The pixel rectangle (x0, y0, x1, y1) of a node as the last frame drew it.
    std::array<int, 4> PixelRect(const Node& node) const
    {
        const auto world = platform::WorldTransformOf(node);
        const float halfWidth = node.Size().x * world.scale.x * 0.5f;
        const float halfHeight = node.Size().y * world.scale.y * 0.5f;
        const auto& mapping = offscreen.Renderer()->Mapping();
        return {static_cast<int>(std::lround(mapping.PixelX(world.position.x - halfWidth))),
                static_cast<int>(std::lround(mapping.PixelY(world.position.y + halfHeight))),
                static_cast<int>(std::lround(mapping.PixelX(world.position.x + halfWidth))),
                static_cast<int>(std::lround(mapping.PixelY(world.position.y - halfHeight)))};
    }

    // The share of a node's pixels in a shot that pass a test.
    template <class Test>
    double Share(SDL_Surface* shot, const Node& node, Test test) const
    {
        const auto [x0, y0, x1, y1] = PixelRect(node);
        int count = 0;
        int all = 0;
        for (int y = std::max(0, y0); y < std::min(shot->h, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot->w, x1); ++x) {
                ++all;
                count += test(PixelAt(shot, x, y)) ? 1 : 0;
            }
        }
        return all > 0 ? static_cast<double>(count) / all : 0.0;
    }

    platform::MemoryPrefs prefs;
    platform::desktop::OffscreenPlatform offscreen{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs,
                                                   ZARNAVO_ASSETS, 5};
    platform::Runtime& runtime = offscreen.headless.runtime;
    engine::Game* game = nullptr;
    std::vector<SDL_Surface*> shots;
};

// A stand-in screen covers the machine screen in its own plain look: the white panel where the
// machines were, the dark "TEST MODE" badge, blue buttons with white captions, black text, and the
// game dimmed around it; the test banner strip lies under the dimming until the screen closes.
TEST_F(StandInShot, AScreenDrawsOverTheWholeGameInItsOwnLook)
{
    SDL_Surface* before = Shoot(3);
    Layer* layer = Layer::Find(runtime);
    ASSERT_NE(layer, nullptr);
    Strip::Open(*layer, "Banner", 100, "Test banner ad");
    Screen& screen = Screen::Open(*layer, "Consent");
    screen.Title("Your privacy")
        .Text(
            "This test form stands in for the consent form that a phone shows before the first ad. Nothing "
            "you choose here leaves this computer.")
        .AddCountdown("Closes in", 5, {})
        .AddButton("Accept", {})
        .AddButton("Decline", {});
    SDL_Surface* open = Shoot(1);

    const Node& panel = screen.Panel();
    const auto isPanel = [](Rgba c) { return c == Of(platform::standin::PANEL_COLOR); };
    EXPECT_LT(Share(before, panel, isPanel), 0.2) << "the machines were there";
    EXPECT_GT(Share(open, panel, isPanel), 0.5);

    const auto isLight = [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto isDark = [](Rgba c) { return c.r + c.g + c.b < 200; };
    const Node* badge = panel.FindChild("StandIn/Consent/Test Mode");
    ASSERT_NE(badge, nullptr);
    EXPECT_GT(Share(open, *badge, [](Rgba c) { return c == Of(platform::standin::BADGE_COLOR); }), 0.5);
    EXPECT_GT(Share(open, *badge, isLight), 0.05) << "the words TEST MODE";
    const Node* accept = panel.FindChild("StandIn/Consent/Accept");
    ASSERT_NE(accept, nullptr);
    EXPECT_GT(Share(open, *accept, [](Rgba c) { return c == Of(platform::standin::BUTTON_COLOR); }), 0.6);
    EXPECT_GT(Share(open, *accept, isLight), 0.02) << "the caption";
    for (const char* row : {"StandIn/Consent/Title", "StandIn/Consent/Text", "StandIn/Consent/Countdown"}) {
        const Node* node = panel.FindChild(row);
        ASSERT_NE(node, nullptr) << row;
        EXPECT_GT(Share(open, *node, isDark), 0.02) << row << " shows text";
    }

    // Around the panel the game, the banner strip included, shows through the grey dimming.
    const Rgba dim = Of(platform::standin::DIM_COLOR);
    const float alpha = platform::standin::DIM_COLOR.a;
    const Rgba strip = Of(platform::standin::STRIP_COLOR);
    const auto dimmed = [&](Rgba under) {
        const auto blend = [&](std::uint8_t was, std::uint8_t grey) {
            return static_cast<std::uint8_t>(std::lround(was * (1.0f - alpha) + grey * alpha));
        };
        return Rgba{blend(under.r, dim.r), blend(under.g, dim.g), blend(under.b, dim.b)};
    };
    for (const auto [x, y] : {std::array{10, 10}, std::array{320, 60}, std::array{620, 900}}) {
        EXPECT_TRUE(IsNear(PixelAt(open, x, y), dimmed(PixelAt(before, x, y)), 3))
            << x << "," << y << ": " << PixelAt(open, x, y) << " over " << PixelAt(before, x, y);
    }
    EXPECT_TRUE(IsNear(PixelAt(open, 600, 1130), dimmed(strip), 3)) << PixelAt(open, 600, 1130);

    // Closed, the game is back as it was, and the strip along the bottom in its own grey.
    screen.Close();
    SDL_Surface* closed = Shoot(1);
    EXPECT_EQ(PixelAt(closed, 320, 60), PixelAt(before, 320, 60));
    EXPECT_EQ(PixelAt(closed, 600, 1130), strip);
    EXPECT_NE(PixelAt(before, 600, 1130), strip);
}

}  // namespace
