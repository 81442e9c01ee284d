/*
 * Checks how the factory turns names, sizes and callbacks into unparented nodes carrying an image,
 * label or button, and which fallbacks apply when a sprite, font or font size is absent. The
 * fixture fills an atlas with sprites of known sizes and then builds a factory over it, so
 * expected sizes and sprite pointers follow from that table. Tests that need taps also create a
 * Screen, which takes over the made nodes and sends presses through pointer input at its root.
 * Nodes added later lie above earlier ones, so the order of the adds decides what a tap meets
 * first.
 */
#include "ui/factory.h"

#include "platform/headless/headless_resources.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/runtime.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zarnavo::ui {
namespace {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::ImageType;
using platform::Label;
using platform::Node;
using platform::PointerInput;
using platform::Runtime;
using platform::Sprite;
using platform::TextAnchor;
using platform::Vec2;
using platform::WHITE;

// A zero size asks the factory for the sprite's own size, so bt_spin comes out at 200 by 120.
constexpr Vec2 NATIVE{0.0f, 0.0f};
constexpr Vec2 WIN_SIZE{640.0f, 1136.0f};
constexpr std::string_view COMMON_FONT = "Fonts/Common";
constexpr std::string_view NUMBER_FONT = "Fonts/Digits";
constexpr Color TEXT_COLOR{1.0f, 1.0f, 0.5f, 1.0f};
constexpr Color SHADOW_COLOR{0.4f, 0.35f, 0.35f, 0.5f};

// A factory over headless resources and their atlas, as the game makes its own at creation.
class FactoryTest : public ::testing::Test {
protected:
    // The sprites and the missing font are registered before the factory is made, so every test
    // body starts with the same names resolving. Tests rely on the exact sizes here: change 200 by
    // 120 and the native-size expectations must change too.
    FactoryTest()
    {
        auto& atlas = resources.Atlas();
        atlas.Add(MakeSprite("bt_spin", 200, 120));
        atlas.Add(MakeSprite("bt_spin_on", 200, 120));
        atlas.Add(MakeSprite("bg_pattern", 64, 32));
        resources.MarkFontMissing("Fonts/Missing");
        factory = Factory(&resources, resources.LoadAtlas("SpriteAtlas"));
    }

    static Sprite MakeSprite(const std::string& name, int width, int height)
    {
        Sprite sprite;
        sprite.name = name;
        sprite.width = width;
        sprite.height = height;
        return sprite;
    }

    // Returns the atlas's own entry, so comparing it with a node's sprite checks pointer identity,
    // not just an equal name or size. It gives null for a name the atlas lacks.
    const Sprite* AtlasSprite(std::string_view name) const { return factory.Atlas()->Find(name); }

    // Declared before the factory so that it outlives it: the factory is given a pointer to these
    // resources and to the atlas inside them.
    platform::headless::HeadlessResources resources;
    Factory factory;
};

// A tree with pointer input over it, for taps on what the factory made.
struct Screen {
    Runtime runtime;
    // Must follow the runtime, because members are initialised in declaration order and this one
    // is bound to the runtime's root.
    PointerInput input{runtime.Root()};

    // Moves the node into the tree and returns a reference to it there, since the caller's
    // unique_ptr is empty afterwards. Without a position the node is centred on the origin.
    Node& Add(std::unique_ptr<Node> node, Vec2 position = {})
    {
        Node& added = runtime.Root().AddChild(std::move(node));
        added.SetPosition(position);
        return added;
    }
    // Presses and releases at one point, which makes a complete click. Tests that need to look at
    // the pressed state call the input directly instead.
    void Tap(Vec2 point)
    {
        input.Press(point);
        input.Release(point);
    }
};

TEST_F(FactoryTest, EmptyFileWithTranslucentBlackMakesTheOverlayThatSwallowsTaps)
{
    Screen screen;
    int clicks = 0;
    screen.Add(factory.CreateButton(
        "Spin Button", "bt_spin", NATIVE, [&clicks] { ++clicks; }, "", ""));
    // An empty file name with a given size makes a plain coloured rectangle. It is still a raycast
    // target, which is what lets it block the button added before it.
    auto made = factory.CreateImage("Cover", "", WIN_SIZE, {0.0f, 0.0f, 0.0f, 0.5f}, ImageType::Sliced);
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_EQ(made->Name(), "Cover");
    EXPECT_EQ(made->Size(), WIN_SIZE);
    const auto* image = made->GetBehaviour<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_EQ(image->color, (Color{0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_TRUE(image->raycastTarget);

    Node& overlay = screen.Add(std::move(made));
    // This point lies on both the button and the cover. The next one, 310 by -560, is close to the
    // cover's corner, as its half size is 320 by 568.
    screen.Tap({0.0f, 0.0f});
    screen.Tap({310.0f, -560.0f});
    EXPECT_EQ(clicks, 0);
    // With the cover gone, the same tap at the origin must reach the button, which shows that the
    // cover had been stopping it and the button itself works.
    overlay.DestroyNow();
    screen.Tap({0.0f, 0.0f});
    EXPECT_EQ(clicks, 1);
}

// One row gives the request (file, size, type) and what the node must end up with. The expected
// size and type differ from the request when the native size is used.
struct ImageCase {
    const char* file;
    Vec2 size;
    ImageType type;
    bool hasSprite;
    Vec2 expectedSize;
    ImageType expectedType;
};

class FactoryImageTest : public FactoryTest, public ::testing::WithParamInterface<ImageCase> {};

// A zero size replaces both the size and the type: bg_pattern requested as Tiled at zero becomes
// 64 by 32 and Simple. With a real size, both are kept as requested. These calls pass no colour,
// so white is expected throughout.
TEST_P(FactoryImageTest, SizeZeroTakesTheNativeSizeAsASimpleImage)
{
    const ImageCase& c = GetParam();
    const auto node = factory.CreateImage("Image", c.file, c.size, c.type);
    const auto* image = node->GetBehaviour<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite, c.hasSprite ? AtlasSprite(c.file) : nullptr);
    EXPECT_EQ(node->Size(), c.expectedSize);
    EXPECT_EQ(image->type, c.expectedType);
    EXPECT_EQ(image->color, WHITE);
}

// The row with 1e-6 shows that a size within a tiny distance of zero counts as zero, so it also
// yields 64 by 32 and Simple. An exact comparison in the factory would break that row.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryImageTest,
    ::testing::Values(
        // The native size ignores the type.
        ImageCase{"bg_pattern", NATIVE, ImageType::Tiled, true, {64.0f, 32.0f}, ImageType::Simple},
        ImageCase{"bg_pattern", {1e-6f, 0.0f}, ImageType::Sliced, true, {64.0f, 32.0f}, ImageType::Simple},
        ImageCase{"bg_pattern", {640.0f, 1136.0f}, ImageType::Tiled, true, {640.0f, 1136.0f}, ImageType::Tiled},
        ImageCase{"bt_spin", {300.0f, 100.0f}, ImageType::Sliced, true, {300.0f, 100.0f}, ImageType::Sliced},
        // A name the atlas lacks: a plain rectangle, without a size of its own.
        ImageCase{"no_such_sprite", NATIVE, ImageType::Sliced, false, NATIVE, ImageType::Simple},
        ImageCase{"no_such_sprite", {50.0f, 40.0f}, ImageType::Sliced, false, {50.0f, 40.0f}, ImageType::Sliced},
        ImageCase{"", NATIVE, ImageType::Simple, false, NATIVE, ImageType::Simple}));

TEST_F(FactoryTest, SpriteObjectsAndDefaultsOfTheImageFactory)
{
    // The image keeps the address of this sprite, as the next expectations show, so the sprite has
    // to live as long as the nodes made from it.
    const Sprite banner = MakeSprite("banner", 640, 300);
    const auto withSprite = factory.CreateImage("Banner", &banner, NATIVE, ImageType::Tiled);
    EXPECT_EQ(withSprite->GetBehaviour<Image>()->sprite, &banner);
    EXPECT_EQ(withSprite->Size(), (Vec2{640.0f, 300.0f}));
    EXPECT_EQ(withSprite->GetBehaviour<Image>()->type, ImageType::Simple);
    EXPECT_EQ(withSprite->GetBehaviour<Image>()->color, WHITE);

    const auto tinted =
        factory.CreateImage("Bg", &banner, {100.0f, 50.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, ImageType::Sliced);
    EXPECT_EQ(tinted->Size(), (Vec2{100.0f, 50.0f}));
    EXPECT_EQ(tinted->GetBehaviour<Image>()->type, ImageType::Sliced);
    EXPECT_EQ(tinted->GetBehaviour<Image>()->color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));

    // The cast picks the overload that takes a sprite object rather than a file name. A null
    // sprite has no native size, so the node stays at zero.
    const auto none = factory.CreateImage("None", static_cast<const Sprite*>(nullptr), NATIVE, ImageType::Simple);
    EXPECT_EQ(none->GetBehaviour<Image>()->sprite, nullptr);
    EXPECT_EQ(none->Size(), NATIVE);

    // An empty name leaves the default one, for every factory.
    const std::string defaultName = Node().Name();
    EXPECT_EQ(factory.CreateImage("", "bt_spin", NATIVE, ImageType::Simple)->Name(), defaultName);
    EXPECT_EQ(factory.CreateLabel("", COMMON_FONT, "x", 10, WHITE, true, TextAnchor::MiddleCenter, 1.0f)->Name(),
              defaultName);
    EXPECT_EQ(factory.CreateButton("", "bt_spin", NATIVE, {}, "", "")->Name(), defaultName);

    // Without an atlas no sprite name resolves.
    const Factory noAtlas(&resources, nullptr);
    EXPECT_EQ(noAtlas.CreateImage("Image", "bt_spin", NATIVE, ImageType::Simple)->GetBehaviour<Image>()->sprite,
              nullptr);
}

struct SizedLabelCase {
    int fontSize;
    int expectedFontSize;
};

class FactorySizedLabelTest : public FactoryTest, public ::testing::WithParamInterface<SizedLabelCase> {};

// The overload that takes a box always turns best fit on, whatever the font size. A size of zero
// or below is replaced by the default: 43 stays 43, while 0 and -5 both give DEFAULT_FONT_SIZE.
TEST_P(FactorySizedLabelTest, TakesItsBoxAndSwitchesBestFitOn)
{
    const auto [fontSize, expectedFontSize] = GetParam();
    const auto node = factory.CreateLabel("Title", COMMON_FONT, "FREE CREDITS", fontSize, TEXT_COLOR,
                                          Vec2{500.0f, 100.0f}, TextAnchor::MiddleRight, 1.0f);
    EXPECT_EQ(node->Name(), "Title");
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_EQ(node->Size(), (Vec2{500.0f, 100.0f}));
    const auto* label = node->GetBehaviour<Label>();
    ASSERT_NE(label, nullptr);
    // Asserted before the path is read, because a font that fails to load leaves this pointer
    // null.
    ASSERT_NE(label->font, nullptr);
    EXPECT_EQ(label->font->path, COMMON_FONT);
    EXPECT_EQ(label->text, "FREE CREDITS");
    EXPECT_EQ(label->fontSize, expectedFontSize);
    EXPECT_TRUE(label->bestFit);
    EXPECT_EQ(label->minFontSize, Label::DEFAULT_MIN_FONT_SIZE);
    EXPECT_EQ(label->color, TEXT_COLOR);
    EXPECT_EQ(label->anchor, TextAnchor::MiddleRight);
    EXPECT_EQ(label->lineSpacing, 1.0f);
    EXPECT_FALSE(label->raycastTarget);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FactorySizedLabelTest,
                         ::testing::Values(SizedLabelCase{43, 43}, SizedLabelCase{0, Label::DEFAULT_FONT_SIZE},
                                           SizedLabelCase{-5, Label::DEFAULT_FONT_SIZE}));

// Holds the requested flag beside the expected one, since a font size of zero or below can turn a
// false request into true.
struct BestFitCase {
    int fontSize;
    bool bestFit;
    bool expectedBestFit;
    int expectedFontSize;
};

class FactoryBestFitLabelTest : public FactoryTest, public ::testing::WithParamInterface<BestFitCase> {};

// The overload that takes a flag has no box argument, so the label keeps the default box. Best fit
// is on if it was asked for or if the size is not positive: 45 with false stays off, but 0 with
// false turns it on and uses the default font size.
TEST_P(FactoryBestFitLabelTest, KeepsTheDefaultBoxAndFitsOnRequestOrWithoutASize)
{
    const auto [fontSize, bestFit, expectedBestFit, expectedFontSize] = GetParam();
    const auto node = factory.CreateLabel("Digits", NUMBER_FONT, "888", fontSize, SHADOW_COLOR, bestFit,
                                          TextAnchor::MiddleCenter, 1.0f);
    EXPECT_EQ(node->Size(), Label::DEFAULT_BOX);
    const auto* label = node->GetBehaviour<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->bestFit, expectedBestFit);
    EXPECT_EQ(label->fontSize, expectedFontSize);
    EXPECT_EQ(label->font->path, NUMBER_FONT);
    EXPECT_EQ(label->color, SHADOW_COLOR);
    EXPECT_FALSE(label->raycastTarget);
}

INSTANTIATE_TEST_SUITE_P(Flags, FactoryBestFitLabelTest,
                         ::testing::Values(BestFitCase{45, false, false, 45}, BestFitCase{45, true, true, 45},
                                           BestFitCase{0, false, true, Label::DEFAULT_FONT_SIZE},
                                           BestFitCase{-1, false, true, Label::DEFAULT_FONT_SIZE},
                                           BestFitCase{0, true, true, Label::DEFAULT_FONT_SIZE}));

TEST_F(FactoryTest, FontsComeFromTheResourcesAndAMissingOneLeavesNoFont)
{
    const auto a =
        factory.CreateLabel("A", COMMON_FONT, "a", 30, WHITE, Vec2{200.0f, 100.0f}, TextAnchor::MiddleCenter, 1.0f);
    const auto b = factory.CreateLabel("B", COMMON_FONT, "b", 30, WHITE, true, TextAnchor::MiddleCenter, 1.0f);
    // Two labels with the same path must share one font object, whichever overload made them.
    EXPECT_EQ(a->GetBehaviour<Label>()->font, b->GetBehaviour<Label>()->font);

    const auto missing =
        factory.CreateLabel("M", "Fonts/Missing", "m", 30, WHITE, Vec2{200.0f, 100.0f}, TextAnchor::MiddleCenter, 1.0f);
    // A missing font still yields a label with its text set, so callers get a complete node and
    // just the font pointer is null.
    ASSERT_NE(missing->GetBehaviour<Label>(), nullptr);
    EXPECT_EQ(missing->GetBehaviour<Label>()->font, nullptr);
    EXPECT_EQ(missing->GetBehaviour<Label>()->text, "m");

    // A factory without resources takes the same path: the label is made, but its font is null.
    const Factory noResources(nullptr, factory.Atlas());
    EXPECT_EQ(noResources.CreateLabel("N", COMMON_FONT, "n", 30, WHITE, true, TextAnchor::MiddleCenter, 1.0f)
                  ->GetBehaviour<Label>()
                  ->font,
              nullptr);
}

TEST_F(FactoryTest, LabelsLetTapsThroughToTheButtonBeneath)
{
    Screen screen;
    int clicks = 0;
    // The button has no sprite, so the explicit size of 200 by 100 is what gives it an area to
    // tap.
    Node& button = screen.Add(factory.CreateButton(
        "Max Bet", "", {200.0f, 100.0f}, [&clicks] { ++clicks; }, "", ""));
    button.AddChild(factory.CreateLabel("Caption", COMMON_FONT, "MAX BET", 35, WHITE, Vec2{200.0f, 100.0f},
                                        TextAnchor::MiddleCenter, 1.0f));
    // Added after the button and centred on it, so this label lies on top as a sibling, while the
    // caption lies on top as a child. Neither may take the tap.
    screen.Add(factory.CreateLabel("Note", COMMON_FONT, "note", 0, WHITE, true, TextAnchor::MiddleCenter, 1.0f));

    screen.Tap({0.0f, 0.0f});
    // Near the corner but still inside, as the button's half size is 100 by 50. Together with the
    // tap at the centre this makes two clicks.
    screen.Tap({90.0f, 40.0f});
    EXPECT_EQ(clicks, 2);
}

// Naming a pressed sprite switches the button from tinting to sprite swap. The test follows one
// press and release at the button's centre, then repeats the tap with the button disabled.
TEST_F(FactoryTest, SpinButtonSwapsToItsPressedSpriteAndHasNoDisabledOne)
{
    Screen screen;
    int spins = 0;
    Node& node = screen.Add(factory.CreateButton(
                                "Spin Button", "bt_spin", NATIVE, [&spins] { ++spins; }, "bt_spin_on", ""),
                            {0.0f, -400.0f});
    EXPECT_EQ(node.Size(), (Vec2{200.0f, 120.0f}));
    const auto* image = node.GetBehaviour<Image>();
    auto* button = node.GetBehaviour<Button>();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(image->sprite, AtlasSprite("bt_spin"));
    EXPECT_EQ(image->type, ImageType::Simple);
    EXPECT_EQ(image->color, WHITE);
    EXPECT_EQ(button->targetGraphic, image);
    EXPECT_EQ(button->transition, Button::Transition::SpriteSwap);
    EXPECT_EQ(button->pressedSprite, AtlasSprite("bt_spin_on"));
    EXPECT_EQ(button->disabledSprite, nullptr);

    // Press and release are sent separately so that the pressed look can be read in between. The
    // click is counted once the release is done.
    screen.input.Press({0.0f, -400.0f});
    EXPECT_EQ(button->ShownSprite(), AtlasSprite("bt_spin_on"));
    screen.input.Release({0.0f, -400.0f});
    EXPECT_EQ(button->ShownSprite(), AtlasSprite("bt_spin"));
    EXPECT_EQ(spins, 1);

    // With no disabled sprite set, the shown sprite falls back to the normal one. The tap that
    // follows must leave the count at 1.
    button->SetInteractable(false);
    EXPECT_EQ(button->ShownSprite(), AtlasSprite("bt_spin"));
    screen.Tap({0.0f, -400.0f});
    EXPECT_EQ(spins, 1);
}

// A non-zero size keeps the given 400 by 90 and makes the image Sliced. With both extra sprite
// names empty, the transition stays ColorTint.
TEST_F(FactoryTest, SizedButtonIsSlicedAndKeepsTheColourTint)
{
    const auto node = factory.CreateButton(
        "OK", "bt_spin", {400.0f, 90.0f}, [] {}, "", "");
    EXPECT_EQ(node->Size(), (Vec2{400.0f, 90.0f}));
    EXPECT_EQ(node->GetBehaviour<Image>()->type, ImageType::Sliced);
    EXPECT_EQ(node->GetBehaviour<Image>()->color, WHITE);
    EXPECT_EQ(node->GetBehaviour<Button>()->transition, Button::Transition::ColorTint);

    // A disabled look alone switches to sprite swap too; a name the atlas lacks gives no sprite.
    const auto swap = factory.CreateButton("Bet", "bt_spin", NATIVE, {}, "no_such_sprite", "bt_spin_on");
    const auto* button = swap->GetBehaviour<Button>();
    EXPECT_EQ(button->transition, Button::Transition::SpriteSwap);
    EXPECT_EQ(button->pressedSprite, nullptr);
    EXPECT_EQ(button->disabledSprite, AtlasSprite("bt_spin_on"));
}

// A null callback must be accepted and not called, so the first tap passes without effect.
TEST_F(FactoryTest, ButtonWithoutCallbackDoesNothingUntilAListenerIsAdded)
{
    Screen screen;
    Node& node = screen.Add(factory.CreateButton("Video", "bt_spin", NATIVE, nullptr, "", ""));
    screen.Tap({0.0f, 0.0f});

    int watched = 0;
    // The listener is added after the first tap and counts the second one alone, hence 1 and not
    // 2.
    node.GetBehaviour<Button>()->AddListener([&watched] { ++watched; });
    screen.Tap({0.0f, 0.0f});
    EXPECT_EQ(watched, 1);
}

}  // namespace
}  // namespace zarnavo::ui
