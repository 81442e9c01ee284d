/*
 * Builds the real game scene on the headless backend and checks its screen metrics, box positions,
 * displays, taps and result banner. Each ViewFixture sets the screen and sprites, builds the scene
 * and runs one frame, so the layout is done before the first check. Nodes are looked up by name,
 * and their positions are in design units with y growing upwards. Taps go through a PointerInput
 * at a node's world position, so they must hit the right node to reach the game.
 */
#include "app/scene.h"
#include "engine/item.h"
#include "engine/reel.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "support/headless_rig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarnavo;
using platform::Node;
using platform::Vec2;

namespace {

// The real scene on the headless backend, started on a given screen with the artwork 640 x 1136.
struct ViewFixture {
    explicit ViewFixture(platform::Screen screen)
    {
        // The screen and these sprites go in before BuildScene and the first frame, because the
        // layout and the node sizes are worked out from them.
        headless.screen = screen;
        headless.resources.AddSprite("bg", 640, 1136);
        headless.resources.Atlas().Add({"bt_setting", 64, 64});
        game = &app::BuildScene(headless.runtime, headless.services);
        headless.RunFrame();
    }

    Node& Find(std::string_view name) const
    {
        Node* node = headless.runtime.Root().FindDescendant(name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }

    // Declared before the rig, which is built with it: members are initialised in this order and
    // destroyed in reverse, so the store outlives the rig.
    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs};
    engine::Game* game = nullptr;
};

constexpr float EPS = 1e-3f;

}  // namespace

TEST(ScreenMetrics, ExampleScreens)
{
    struct Case {
        const char* what;
        platform::Screen screen;
        Vec2 win;
        Vec2 safe;
        Vec2 safePosition;
        float banner;
    };
    // Design units per pixel when the width is fitted: 1920 px become 1137.8 units, just above the
    // design height of 1136. Fitting the tablet's width would leave only 853 units of height, so
    // its height is fitted instead: 1536 * 1136 / 2048 = 852.
    const float a1080 = 640.0f / 1080.0f;
    // In the cut-out case 80 of 2400 px are lost at the top, which is 47.4 units, so the centre of
    // the safe area lies half of that, 23.7, below the window's centre. In the capped case 90 dp
    // are 360 px or 213.3 units, more than 15 % of 1137.8, which is 170.7.
    const Case cases[] = {
        {"design phone", platform::Screen::Full(640, 1136), {640, 1136}, {640, 1136}, {0, 0}, 100},
        {"1080x1920 is width-fitted",
         platform::Screen::Full(1080, 1920),
         {640, 1920 * a1080},
         {640, 1920 * a1080},
         {0, 0},
         100},
        {"tablet is height-fitted", platform::Screen::Full(1536, 2048), {852, 1136}, {852, 1136}, {0, 0}, 100},
        {"cut-out at the top",
         {1080, 2400, 0, 0, 1080, 2320, 0},
         {640, 2400 * a1080},
         {640, 2320 * a1080},
         {0, -23.7037f},
         100},
        // 480 dpi: 90 dp are 270 px, 160 design units; at 640 dpi the 15 % cap applies.
        {"banner estimate",
         platform::Screen::Full(1080, 1920, 480),
         {640, 1920 * a1080},
         {640, 1920 * a1080},
         {0, 0},
         160},
        {"banner estimate capped",
         platform::Screen::Full(1080, 1920, 640),
         {640, 1920 * a1080},
         {640, 1920 * a1080},
         {0, 0},
         1920 * a1080 * 0.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewFixture view(c.screen);
        const auto& game = *view.game;
        EXPECT_NEAR(game.WIN_SIZE.x, c.win.x, EPS);
        EXPECT_NEAR(game.WIN_SIZE.y, c.win.y, EPS);
        EXPECT_NEAR(game.SAFE_SIZE.x, c.safe.x, EPS);
        EXPECT_NEAR(game.SAFE_SIZE.y, c.safe.y, EPS);
        EXPECT_NEAR(game.SAFE_POSITION.x, c.safePosition.x, EPS);
        EXPECT_NEAR(game.SAFE_POSITION.y, c.safePosition.y, EPS);
        EXPECT_NEAR(game.BANNER_HEIGHT, c.banner, EPS);
    }
}

TEST(ScreenMetrics, BannerHeightReSpacesTheBoxesWithoutClamping)
{
    ViewFixture view(platform::Screen::Full(640, 1136));
    auto& game = *view.game;
    // First placement on the design phone: a gap of 8.25.
    EXPECT_NEAR(game.panelBox->Position().y, -110.25f, EPS);
    EXPECT_NEAR(game.panelBox->Position().x, -1.0f, EPS);
    // Each box sits at 48 minus its share of gaps minus a fixed offset, with one gap for the
    // panel, two for the stats and three for the buttons. Here 48 - 2 * 8.25 - 345 = -313.5.
    EXPECT_NEAR(game.statBox->Position().y, -313.5f, EPS);
    EXPECT_NEAR(game.buttonBox->Position().y, -413.25f, EPS);
    // A loaded banner of 150 px: 155 units and a negative gap of -5.5; the boxes overlap.
    game.OnBannerHeight(150.0f);
    // The 150 px count one to one on this screen, and 5 units are added. The banner is then 55
    // units higher than the first 100, and a quarter of that comes off the gap: 8.25 - 13.75 =
    // -5.5.
    EXPECT_NEAR(game.BANNER_HEIGHT, 155.0f, EPS);
    EXPECT_NEAR(game.panelBox->Position().y, 48.0f + 5.5f - 150.0f, EPS);
    EXPECT_NEAR(game.statBox->Position().y, 48.0f + 11.0f - 345.0f, EPS);
    EXPECT_NEAR(game.buttonBox->Position().y, 48.0f + 16.5f - 436.5f, EPS);
    game.OnBannerHeight(0.0f);
    // The 5 extra units stay even without a banner, and the popup centre moves up by half the
    // banner height, 5 / 2 = 2.5.
    EXPECT_NEAR(game.BANNER_HEIGHT, 5.0f, EPS);
    EXPECT_NEAR(game.PopupCentre().y, 2.5f, EPS);
}

TEST(GameView, KeyNodesSitWhereTheScreenPutsThem)
{
    ViewFixture view(platform::Screen::Full(640, 1136));
    const auto& game = *view.game;

    Node& machine = view.Find("Machine");
    EXPECT_NEAR(machine.Size().y, 1136.0f, EPS);
    EXPECT_NEAR(machine.Position().y, 0.0f, EPS);
    Node& setting = view.Find("Setting");
    // 40 units in from the right and top edges, which lie at 320 and 568.
    EXPECT_NEAR(setting.Position().x, 280.0f, EPS);
    EXPECT_NEAR(setting.Position().y, 528.0f, EPS);
    EXPECT_EQ(setting.Size(), (Vec2{64, 64}));

    // Machines 0 and 1 in the lower row, 2 and 3 in the upper; reels 97 apart.
    for (int m = 0; m < engine::MACHINE; ++m) {
        for (int k = 0; k < engine::REEL_COUNT; ++k) {
            const std::string name = "Reel_" + std::to_string(m) + "_" + std::to_string(k);
            Node& reel = view.Find(name);
            // The node found by name must be the very one the game's reel works on, not a second
            // node of the same name.
            EXPECT_EQ(&reel, &game.__reels[m][k]->GetNode()) << name;
            EXPECT_EQ(reel.Size(), (Vec2{200, 200}));
            const Vec2 panel = reel.Parent()->Position();
            // The remainder of m / 2 picks the column and the quotient the row. Reel 2 of machine
            // 3 is expected at x = 306 - 154 - 97 + 194 = 249 and y = 145 - 72 = 73.
            EXPECT_NEAR(panel.x, 306.0f * static_cast<float>(m % 2) - 154.0f - 97.0f + 97.0f * static_cast<float>(k),
                        EPS);
            EXPECT_NEAR(panel.y, 145.0f * static_cast<float>(m / 2) - 72.0f, EPS);
            EXPECT_EQ(reel.Parent()->Scale(), (Vec2{0.75f, 0.75f}));
            // Right after InitReel the cell below the usual centre cell shows the stored stop.
            EXPECT_EQ(game.__reels[m][k]->items[1]->Index(), game._reelIndex[m][k]);
        }
        EXPECT_EQ(game.__paylines[m].size(), 1u);
    }
    // World positions, because a node's own position is relative to its parent and would not
    // compare across machines.
    const Vec2 upperRight = platform::WorldTransformOf(view.Find("MachineCover_3")).position;
    const Vec2 lowerLeft = platform::WorldTransformOf(view.Find("MachineCover_0")).position;
    EXPECT_GT(upperRight.x, 0.0f);
    EXPECT_GT(upperRight.y, lowerLeft.y);
    EXPECT_LT(lowerLeft.x, 0.0f);

    // The displays show the stored state from the start.
    EXPECT_EQ(view.Find("Credits Number").GetBehaviour<platform::Label>()->text, "1,000");
    EXPECT_EQ(view.Find("Winnings Number").GetBehaviour<platform::Label>()->text, "0");
    EXPECT_EQ(view.Find("Bet Number").GetBehaviour<platform::Label>()->text, "3");
    // The shadow shows a full row of eights whatever the credit is.
    EXPECT_EQ(view.Find("Credits Shadow").GetBehaviour<platform::Label>()->text, "888,888,888");
    EXPECT_NE(view.Find("Free Credits  Button").GetBehaviour<platform::Button>(), nullptr);
}

TEST(GameView, TapsOnThePlayButtonsReachTheGame)
{
    ViewFixture view(platform::Screen::Full(640, 1136));
    auto& game = *view.game;
    platform::PointerInput input(view.headless.runtime.Root());
    const auto tap = [&](std::string_view name) {
        // Press and release happen at the node's centre in world space, the space the pointer
        // input works in.
        const Vec2 at = platform::WorldTransformOf(view.Find(name)).position;
        input.Press(at);
        input.Release(at);
    };
    // Buttons without sprites have no size to tap: give the play buttons theirs.
    for (const char* name : {"Spin Button", "Bet Button", "Max Bet Button"}) view.Find(name).SetSize({100, 90});
    tap("Bet Button");
    // The bet starts at 3, and the next step from there goes round to 1.
    EXPECT_EQ(game._bet, 1);
    tap("Spin Button");
    EXPECT_TRUE(game.isSpinning);
    // A bet of 1 is charged once for each of the four machines.
    EXPECT_EQ(game._credit, 1000 - 4);
}

TEST(GameView, TheStandInLayerLiesOverTheWholeGameAndItsScreensTakeTheTaps)
{
    ViewFixture view(platform::Screen::Full(640, 1136));
    auto& game = *view.game;
    Node& root = view.headless.runtime.Root();
    // The last child of the root lies over its earlier siblings, so the layer has to come last to
    // cover the game.
    ASSERT_EQ(root.ChildAt(root.ChildCount() - 1)->Name(), "StandInView");
    auto* layer = platform::standin::Layer::Find(view.headless.runtime);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Size(), game.WIN_SIZE);

    platform::PointerInput input(root);
    const auto tap = [&](std::string_view name) {
        const Vec2 at = platform::WorldTransformOf(view.Find(name)).position;
        input.Press(at);
        input.Release(at);
        view.headless.RunFrame();
    };
    view.Find("Bet Button").SetSize({100, 90});
    // The button has an empty handler, so closing the screen must come from the button itself.
    platform::standin::Screen::Open(*layer, "Sign In").Title("Sign in").AddButton("Later", {});
    tap("Bet Button");
    // The open screen took the tap, so the bet keeps its starting value. Once the screen is
    // closed, the same tap moves it from 3 to 1.
    EXPECT_EQ(game._bet, 3);
    tap("StandIn/Sign In/Later");
    tap("Bet Button");
    EXPECT_EQ(game._bet, 1);
}

TEST(GameView, TheSceneSuppliesTheResultBanner)
{
    ViewFixture view(platform::Screen::Full(640, 1136));
    // Added after the scene was built, so the banner has to look its sprite up when it is shown.
    view.headless.resources.AddSprite("txt_super", 500, 150);
    auto& game = *view.game;
    // Sets up by hand the state of a spin about to end, with three wilds on machine 0 as the sole
    // win, so that StopSpin can be called without turning the reels.
    game.isSpinning = true;
    game._win = 5000;
    for (auto& types : game._winType) types[0] = engine::NO_WIN;
    game._winType[0][0] = engine::WIN_THREE_WILDS;
    game.StopSpin();
    Node* banner = game.gameView->FindChild("ResultPop");
    ASSERT_NE(banner, nullptr);
    const auto* image = banner->FindChild("ResultImage")->GetBehaviour<platform::Image>();
    ASSERT_NE(image->sprite, nullptr);
    EXPECT_EQ(image->sprite->name, "txt_super");
    EXPECT_EQ(banner->FindChild("ResultImage")->Size(), (Vec2{500, 150}));
}
