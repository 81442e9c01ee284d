#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/runtime.h"
#include "platform/sdl/label_textures.h"
#include "platform/sdl/resources.h"
#include "platform/sdl/tree_renderer.h"
#include "platform/ui_parts.h"

#include "desktop_fixture.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

namespace {

using namespace zarnavo::platform;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::PixelAt;
using zarnavo::desktop_test::Rgba;
using zarnavo::desktop_test::TempDir;
using zarnavo::desktop_test::WritePng;

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba CYAN{0, 255, 255, 255};
constexpr Rgba YELLOW{255, 255, 0, 255};
constexpr Rgba MAGENTA{255, 0, 255, 255};
constexpr Rgba BACKGROUND{0, 0, 0, 255};

// A 200 x 100 software canvas showing a 200 x 100 view: one design unit a pixel, the root's origin
// at pixel (100, 50), y up. Its atlas holds small sprites of plain colours that tell the parts apart.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WritePng(_dir.Path() / "SpriteAtlas.png", 64, 16, [](int x, int y) {
            if (x < 16) return RED;  // "red"
            if (x < 32) {            // "frame": a 4-pixel blue border
                const int u = x - 16;
                return u < 4 || u >= 12 || y < 4 || y >= 12 ? BLUE : GREEN;
            }
            if (x < 40) return y < 8 && x - 32 < 4 && y < 4 ? YELLOW : MAGENTA;  // "tile": yellow top-left corner
            if (x < 48) return y < 8 ? CYAN : BACKGROUND;                        // "pressed"
            return Rgba{255, 255, 255, 0};
        });
        std::ofstream atlas(_dir.Path() / "SpriteAtlas.atlas");
        atlas << "red 0 0 16 16 0 0 0 0\nframe 16 0 16 16 4 4 4 4\ntile 32 0 8 8 0 0 0 0\npressed 40 0 8 8 0 0 0 "
                 "0\nclear 48 0 16 16 0 0 0 0\nrim 0 0 16 16 8 8 8 8\n";
        atlas.close();
        std::filesystem::create_directories(_dir.Path() / "Fonts");
        std::filesystem::copy_file(ZARNAVO_TEST_FONT, _dir.Path() / "Fonts" / "Sans.ttf");

        _surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGB888);
        _renderer = SDL_CreateSoftwareRenderer(_surface);
        ASSERT_NE(_renderer, nullptr) << SDL_GetError();
        _resources = std::make_unique<DesktopResources>(_dir.Path(),
                                                        [this](const std::string& line) { warnings.push_back(line); });
        _resources->AttachRenderer(_renderer);
        _tree = std::make_unique<TreeRenderer>(_renderer, *_resources);
        _tree->SetView({200.0f, 100.0f});
        atlas_ = _resources->LoadAtlas("SpriteAtlas");
        ASSERT_NE(atlas_, nullptr);
    }

    void TearDown() override
    {
        _tree.reset();
        _resources.reset();
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
    }

    Node& AddImage(Node& parent, const char* sprite, Vec2 position, Vec2 size, Color color = WHITE,
                   ImageType type = ImageType::Simple)
    {
        Node& node = parent.CreateChild(sprite != nullptr ? sprite : "plain");
        auto& image = node.AddBehaviour<Image>();
        image.sprite = sprite != nullptr ? atlas_->Find(sprite) : nullptr;
        image.color = color;
        image.type = type;
        node.SetPosition(position);
        node.SetSize(size);
        return node;
    }

    Label& AddLabel(Node& parent, const std::string& text, Vec2 position, Vec2 box, int size, TextAnchor anchor)
    {
        Node& node = parent.CreateChild("label");
        auto& label = node.AddBehaviour<Label>();
        label.font = _resources->LoadFont("Fonts/Sans");
        label.text = text;
        label.fontSize = size;
        label.anchor = anchor;
        node.SetPosition(position);
        node.SetSize(box);
        return label;
    }

    void Draw() { _tree->Draw(runtime.Root()); }
    Rgba At(int x, int y) const { return PixelAt(_surface, x, y); }
    // How many pixels of a rectangle satisfy a test.
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += test(At(x, y)) ? 1 : 0;
        }
        return count;
    }

    TempDir _dir;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<DesktopResources> _resources;
    std::unique_ptr<TreeRenderer> _tree;
    const SpriteAtlas* atlas_ = nullptr;
    Runtime runtime;
    std::vector<std::string> warnings;
};

bool IsBright(Rgba c)
{
    return c.r > 200 && c.g > 200 && c.b > 200;
}

TEST_F(RendererTest, PlainRectanglesAndTintedSpritesLandWhereTheDesignSays)
{
    AddImage(runtime.Root(), nullptr, {-50.0f, 0.0f}, {20.0f, 10.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
    AddImage(runtime.Root(), "red", {50.0f, 20.0f}, {16.0f, 16.0f});
    AddImage(runtime.Root(), "red", {50.0f, -20.0f}, {16.0f, 16.0f}, {0.5f, 1.0f, 1.0f, 1.0f});
    Node& faded = AddImage(runtime.Root(), nullptr, {0.0f, 0.0f}, {10.0f, 10.0f}, {1.0f, 1.0f, 1.0f, 0.5f});
    faded.SetScale({2.0f, 2.0f});
    Draw();
    EXPECT_EQ(At(50, 50), BLUE);  // the plain rectangle spans x 40..60, y 45..55
    EXPECT_EQ(At(40, 45), BLUE);
    EXPECT_EQ(At(39, 50), BACKGROUND);
    EXPECT_EQ(At(50, 44), BACKGROUND);
    EXPECT_EQ(At(150, 30), RED);    // y up: +20 is 20 pixels above the centre line
    EXPECT_EQ(At(150, 70).r, 128);  // tinted to half red
    EXPECT_EQ(At(91, 50).r, 128);   // half-transparent white over black, scaled to 20 x 20
    EXPECT_EQ(At(89, 50), BACKGROUND);
    EXPECT_EQ(_tree->LastCounts().drawn, 4);
}

TEST_F(RendererTest, SlicedSpritesKeepTheirBordersWhileTheMiddleStretches)
{
    AddImage(runtime.Root(), "frame", {-50.0f, 0.0f}, {60.0f, 40.0f}, WHITE, ImageType::Sliced);  // x 20..80
    AddImage(runtime.Root(), "frame", {50.0f, 0.0f}, {60.0f, 40.0f}, WHITE, ImageType::Simple);   // x 120..180
    Draw();
    EXPECT_EQ(At(21, 50), BLUE);
    EXPECT_EQ(At(25, 50), GREEN);  // 5 pixels in: past the 4-pixel border
    EXPECT_EQ(At(78, 50), BLUE);
    EXPECT_EQ(At(50, 31), BLUE);
    EXPECT_EQ(At(50, 35), GREEN);
    EXPECT_EQ(At(125, 50), BLUE);  // stretched whole, the border is 15 pixels wide
    // A rectangle smaller than the borders shrinks them evenly instead of overlapping them.
    Node& root = runtime.Root();
    for (std::size_t i = root.ChildCount(); i-- > 0;) root.ChildAt(i)->DestroyNow();
    AddImage(root, "frame", {0.0f, 0.0f}, {4.0f, 40.0f}, WHITE, ImageType::Sliced);  // x 98..102
    Draw();
    EXPECT_EQ(At(98, 50), BLUE);
    EXPECT_EQ(At(101, 50), BLUE);
    EXPECT_EQ(At(97, 50), BACKGROUND);
}

TEST_F(RendererTest, TiledSpritesRepeatAtNativeSizeFromTheLowerLeft)
{
    AddImage(runtime.Root(), "tile", {0.0f, 0.0f}, {24.0f, 12.0f}, WHITE, ImageType::Tiled);  // x 88..112, y 44..56
    Draw();
    // The lower row is whole: a tile spans y 48..56 with its yellow corner at its top-left.
    EXPECT_EQ(At(89, 49), YELLOW);
    EXPECT_EQ(At(93, 49), MAGENTA);
    EXPECT_EQ(At(97, 49), YELLOW);   // the second tile
    EXPECT_EQ(At(105, 49), YELLOW);  // the third
    EXPECT_EQ(At(89, 54), MAGENTA);
    // The top row is cut to 4 pixels and shows the lower half of the tile.
    EXPECT_EQ(At(89, 45), MAGENTA);
    EXPECT_EQ(At(89, 43), BACKGROUND);
}

TEST_F(RendererTest, ClippingCutsChildrenAndSkipsThoseWhollyOutside)
{
    Node& window = runtime.Root().CreateChild("window");
    window.SetSize({40.0f, 40.0f});  // x 80..120, y 30..70
    auto& clip = window.AddBehaviour<RectClip>();
    AddImage(window, "red", {20.0f, 0.0f}, {20.0f, 20.0f});    // x 110..130: half inside
    AddImage(window, "red", {0.0f, 100.0f}, {20.0f, 20.0f});   // far above: wholly outside
    AddImage(window, "red", {-100.0f, 0.0f}, {20.0f, 20.0f});  // far left: wholly outside
    Draw();
    EXPECT_EQ(At(115, 50), RED);
    EXPECT_EQ(At(119, 50), RED);
    EXPECT_EQ(At(121, 50), BACKGROUND);
    EXPECT_EQ(At(5, 50), BACKGROUND);
    EXPECT_EQ(_tree->LastCounts().drawn, 1);
    EXPECT_EQ(_tree->LastCounts().culled, 2);
    // Switched off, the clip lets everything show.
    clip.SetEnabled(false);
    Draw();
    EXPECT_EQ(At(125, 50), RED);
    EXPECT_EQ(At(5, 50), RED);
    EXPECT_EQ(_tree->LastCounts().culled, 1);  // the one above the canvas
}

TEST_F(RendererTest, SiblingOrderIsDrawOrderAndHiddenPartsStayHidden)
{
    AddImage(runtime.Root(), nullptr, {0.0f, 0.0f}, {20.0f, 20.0f}, {0.0f, 1.0f, 0.0f, 1.0f});
    AddImage(runtime.Root(), nullptr, {5.0f, 0.0f}, {20.0f, 20.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
    Node& inactive = AddImage(runtime.Root(), nullptr, {0.0f, 0.0f}, {30.0f, 30.0f}, {1.0f, 0.0f, 0.0f, 1.0f});
    inactive.SetActive(false);
    Node& disabled = AddImage(runtime.Root(), nullptr, {0.0f, 0.0f}, {30.0f, 30.0f}, {1.0f, 0.0f, 0.0f, 1.0f});
    disabled.GetBehaviour<Image>()->SetEnabled(false);
    Draw();
    EXPECT_EQ(At(92, 50), GREEN);
    EXPECT_EQ(At(100, 50), BLUE);
    EXPECT_EQ(At(116, 50), BACKGROUND);
    runtime.Root().ChildAt(0)->BringToFront();
    Draw();
    EXPECT_EQ(At(100, 50), GREEN);
}

TEST_F(RendererTest, AButtonShowsItsPressedSpriteWhileHeld)
{
    Node& node = AddImage(runtime.Root(), "red", {0.0f, 0.0f}, {16.0f, 16.0f});
    auto& button = node.AddBehaviour<Button>();
    button.transition = Button::Transition::SpriteSwap;
    button.pressedSprite = atlas_->Find("pressed");
    int clicks = 0;
    button.AddListener([&] { ++clicks; });
    PointerInput input(runtime.Root());
    input.Press({0.0f, 0.0f});
    Draw();
    EXPECT_EQ(At(100, 50), CYAN);
    input.Release({0.0f, 0.0f});
    Draw();
    EXPECT_EQ(At(100, 50), RED);
    EXPECT_EQ(clicks, 1);
}

// A square view on the 200 x 100 canvas: it keeps its shape, centred, and the bars beside it keep
// the background, even under a node larger than the view.
TEST_F(RendererTest, TheViewKeepsItsShapeBetweenBarsThatNothingDrawsOn)
{
    _tree->SetView({50.0f, 50.0f});
    AddImage(runtime.Root(), "red", {0.0f, 0.0f}, {400.0f, 400.0f});
    Draw();
    EXPECT_FLOAT_EQ(_tree->Mapping().scale, 2.0f);
    EXPECT_EQ(Count(0, 0, 50, 100, [](Rgba c) { return c == BACKGROUND; }), 50 * 100);
    EXPECT_EQ(Count(150, 0, 200, 100, [](Rgba c) { return c == BACKGROUND; }), 50 * 100);
    EXPECT_EQ(Count(50, 0, 150, 100, [](Rgba c) { return c == RED; }), 100 * 100);
}

// The button the keys picked wears a yellow frame edged in black just outside it, until it goes.
TEST_F(RendererTest, TheKeyboardsPickIsFramed)
{
    constexpr Rgba FOCUS{255, 214, 0, 255};
    AddImage(runtime.Root(), nullptr, {0.0f, 0.0f}, {200.0f, 100.0f});           // white behind
    Node& node = AddImage(runtime.Root(), "red", {0.0f, 0.0f}, {20.0f, 20.0f});  // pixels 90..110, 40..60
    _tree->SetFocus(node.Handle());
    Draw();
    EXPECT_EQ(At(100, 50), RED);
    EXPECT_EQ(At(89, 50), BACKGROUND);                                  // the inner edge, a pixel at this scale
    for (const int x : {86, 87, 88}) EXPECT_EQ(At(x, 50), FOCUS) << x;  // the band, three pixels
    EXPECT_EQ(At(85, 50), BACKGROUND);                                  // the outer edge
    EXPECT_TRUE(IsBright(At(84, 50)));
    EXPECT_EQ(At(100, 37), FOCUS);
    EXPECT_EQ(At(110, 50), BACKGROUND);
    EXPECT_EQ(At(112, 50), FOCUS);
    node.DestroyNow();
    Draw();
    EXPECT_TRUE(IsBright(At(87, 50)));
}

TEST_F(RendererTest, LabelsAlignInTheirBoxAndWearTheirOutline)
{
    Label& left = AddLabel(runtime.Root(), "Hi", {0.0f, 25.0f}, {180.0f, 40.0f}, 30, TextAnchor::MiddleLeft);
    Label& right = AddLabel(runtime.Root(), "Hi", {0.0f, -25.0f}, {180.0f, 40.0f}, 30, TextAnchor::MiddleRight);
    static_cast<void>(left);
    static_cast<void>(right);
    Draw();
    // The box spans x 10..190; "Hi" at 30 pixels is far narrower than half of it.
    EXPECT_GT(Count(10, 10, 60, 40, IsBright), 30);
    EXPECT_EQ(Count(60, 10, 200, 40, IsBright), 0);
    EXPECT_GT(Count(140, 60, 190, 90, IsBright), 30);
    EXPECT_EQ(Count(0, 60, 140, 90, IsBright), 0);

    right.color = {1.0f, 0.0f, 0.0f, 1.0f};
    auto& outline = right.GetNode().AddBehaviour<Outline>();
    outline.color = {0.0f, 0.0f, 1.0f, 1.0f};
    outline.distance = {2.0f, -2.0f};
    Draw();
    const auto isRed = [](Rgba c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    const auto isBlue = [](Rgba c) { return c.b > 200 && c.r < 60 && c.g < 60; };
    EXPECT_GT(Count(130, 55, 200, 95, isRed), 20);
    EXPECT_GT(Count(130, 55, 200, 95, isBlue), 20);
    // Neither the colour nor the outline made the text anew.
    EXPECT_EQ(_tree->LastCounts().labelRenders, 0);
}

TEST_F(RendererTest, LabelTexturesAreMadeOnlyWhenTheTextChanges)
{
    Label& label = AddLabel(runtime.Root(), "1,000", {0.0f, 0.0f}, {180.0f, 60.0f}, 30, TextAnchor::MiddleCenter);
    Draw();
    EXPECT_EQ(_tree->LastCounts().labelRenders, 1);
    for (int i = 0; i < 3; ++i) {
        Draw();
        EXPECT_EQ(_tree->LastCounts().labelRenders, 0);
    }
    label.text = "1,001";
    Draw();
    EXPECT_EQ(_tree->LastCounts().labelRenders, 1);
    label.GetNode().SetPosition({10.0f, 0.0f});
    Draw();
    EXPECT_EQ(_tree->LastCounts().labelRenders, 0);
    label.GetNode().SetSize({100.0f, 60.0f});
    Draw();
    EXPECT_EQ(_tree->LastCounts().labelRenders, 1);
}

TEST_F(RendererTest, BestFitShrinksTextToItsBoxAndItalicsMarkupIsNotShown)
{
    LabelTextures textures(_renderer, *_resources);
    Label& label = AddLabel(runtime.Root(), "888,888,888", {0.0f, 0.0f}, {120.0f, 100.0f}, 45, TextAnchor::MiddleRight);
    bool rendered = false;
    const auto& plain = textures.Get(label, {120.0f, 100.0f}, 1.0f, 640, 1136, 1, rendered);
    EXPECT_EQ(plain.fontSize, 45);  // without best fit the size stays and the text overflows
    EXPECT_GT(plain.width, 120);

    label.bestFit = true;
    label.minFontSize = 10;
    const auto& fitted = textures.Get(label, {120.0f, 100.0f}, 1.0f, 640, 1136, 2, rendered);
    EXPECT_TRUE(rendered);
    EXPECT_LT(fitted.fontSize, 45);
    EXPECT_GE(fitted.fontSize, 10);
    EXPECT_LE(fitted.width, 120 + 2);
    // Right-aligned: the text ends at the box's right edge.
    EXPECT_NEAR(fitted.offsetX + static_cast<float>(fitted.width), 120.0f, 3.0f);

    label.bestFit = false;
    label.fontSize = 30;
    label.text = "<i>Free</i> credits";
    const int italicWidth = textures.Get(label, {400.0f, 100.0f}, 1.0f, 640, 1136, 3, rendered).width;
    label.text = "Free credits";
    const int plainWidth = textures.Get(label, {400.0f, 100.0f}, 1.0f, 640, 1136, 4, rendered).width;
    label.text = "<b>Free</b> credits";
    const int literalWidth = textures.Get(label, {400.0f, 100.0f}, 1.0f, 640, 1136, 5, rendered).width;
    EXPECT_NEAR(italicWidth, plainWidth, 20);  // only the slant and its room differ
    EXPECT_GT(literalWidth, plainWidth + 30);  // an unknown tag is plain text

    // A long text wraps into lines inside its box.
    label.text = "one two three four five six seven";
    EXPECT_GT(textures.Get(label, {120.0f, 300.0f}, 1.0f, 640, 1136, 6, rendered).lines, 2);
}

TEST_F(RendererTest, ALineIsAsWideAsItsPiecesEachInItsOwnStyle)
{
    // The same word upright and then in italics, where the slant makes it wider: a width kept for
    // the one must not be taken for the other.
    LabelTextures textures(_renderer, *_resources);
    Label& label =
        AddLabel(runtime.Root(), "Wide <i>Wide</i>", {0.0f, 0.0f}, {400.0f, 100.0f}, 30, TextAnchor::UpperRight);
    const auto width = [&](const char* piece, bool italic) {
        int pixels = 0;
        TTF_SizeUTF8(_resources->FontAt(*label.font, 30, italic), piece, &pixels, nullptr);
        return pixels;
    };
    ASSERT_NE(width("Wide", false), width("Wide", true));
    const int expected = width("Wide ", false) + width("Wide", true);
    bool rendered = false;
    const auto& shown = textures.Get(label, {400.0f, 100.0f}, 1.0f, 640, 1136, 1, rendered);
    // Anchored right, the text's left edge is its width from the box's right edge.
    EXPECT_EQ(400.0f - shown.offsetX, static_cast<float>(expected));
}

TEST_F(RendererTest, AnOpaqueChildSparesDrawingItsParentUnderItButNothingElseHidesTheParent)
{
    // A tiled parent (x 50..150, y 20..80) under an opaque sprite (x 90..110, y 40..60): drawn whole
    // in the first frame it shows in, then only around the sprite from its prepared copy. (The
    // output's own first frame, drawn empty here, would prepare it at once.)
    Draw();
    Node& tiled = AddImage(runtime.Root(), "tile", {0.0f, 0.0f}, {100.0f, 60.0f}, WHITE, ImageType::Tiled);
    AddImage(tiled, "red", {0.0f, 0.0f}, {20.0f, 20.0f});
    for (int frame = 0; frame < 3; ++frame) {
        Draw();
        EXPECT_EQ(_tree->LastCounts().covered, frame == 0 ? 0 : 1) << frame;
        EXPECT_EQ(Count(90, 40, 110, 60, [](Rgba c) { return c == RED; }), 400) << frame;
        EXPECT_EQ(Count(50, 20, 150, 80, [](Rgba c) { return c == YELLOW || c == MAGENTA; }), 6000 - 400) << frame;
    }
    Node& root = runtime.Root();
    for (std::size_t i = root.ChildCount(); i-- > 0;) root.ChildAt(i)->DestroyNow();

    // Children that let the parent show where they are: half transparent, of transparent pixels,
    // inactive, a button (which may show another sprite), a sliced sprite without a middle.
    Node& plain = AddImage(root, nullptr, {0.0f, 0.0f}, {200.0f, 100.0f}, {0.0f, 1.0f, 0.0f, 1.0f});
    AddImage(plain, "red", {-80.0f, 0.0f}, {20.0f, 20.0f}, {1.0f, 1.0f, 1.0f, 0.5f});
    AddImage(plain, "clear", {-40.0f, 0.0f}, {20.0f, 20.0f});
    AddImage(plain, "red", {0.0f, 0.0f}, {20.0f, 20.0f}).SetActive(false);
    Node& button = AddImage(plain, "red", {40.0f, 0.0f}, {20.0f, 20.0f});
    button.AddBehaviour<Button>().targetGraphic = button.GetBehaviour<Image>();
    AddImage(plain, "rim", {80.0f, 0.0f}, {20.0f, 20.0f}, WHITE, ImageType::Sliced);
    for (int frame = 0; frame < 3; ++frame) {
        Draw();
        EXPECT_EQ(_tree->LastCounts().covered, 0) << frame;
        EXPECT_GT(At(20, 50).g, 100) << frame;  // green through the half-transparent red
        EXPECT_EQ(At(60, 50), GREEN) << frame;
        EXPECT_EQ(At(100, 50), GREEN) << frame;
    }
}

TEST_F(RendererTest, PreparedPicturesLookTheSameAsDirectlyDrawnOnes)
{
    // Scaled, tinted, sliced and tiled sprites and an outlined coloured label: the software renderer
    // prepares them in the second frame they show in and copies them from then on.
    Draw();
    AddImage(runtime.Root(), "frame", {-70.0f, 20.0f}, {40.0f, 30.0f}, {1.0f, 0.5f, 0.5f, 1.0f}, ImageType::Sliced);
    Node& scaled = AddImage(runtime.Root(), "red", {-70.0f, -25.0f}, {16.0f, 16.0f}, {0.2f, 0.9f, 0.9f, 0.8f});
    scaled.SetScale({1.7f, 1.3f});
    AddImage(runtime.Root(), "tile", {-20.0f, 0.0f}, {30.0f, 50.0f}, {0.9f, 0.9f, 0.3f, 1.0f}, ImageType::Tiled);
    Label& label = AddLabel(runtime.Root(), "Win 21", {50.0f, 0.0f}, {100.0f, 60.0f}, 28, TextAnchor::MiddleCenter);
    label.color = {1.0f, 0.0f, 0.0f, 1.0f};
    label.GetNode().AddBehaviour<Outline>().color = {0.6f, 0.0f, 0.0f, 1.0f};
    Draw();
    EXPECT_EQ(_tree->LastCounts().prepared, 0);
    std::vector<Rgba> direct;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) direct.push_back(At(x, y));
    }
    Draw();
    Draw();
    EXPECT_EQ(_tree->LastCounts().prepared, 3 + 5);  // three images, the label and its four outline copies
    int different = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Rgba a = direct[static_cast<std::size_t>(y * 200 + x)];
            const Rgba b = At(x, y);
            // Blending a tint before or after the copy rounds a little differently.
            const bool differs = std::abs(a.r - b.r) > 6 || std::abs(a.g - b.g) > 6 || std::abs(a.b - b.b) > 6;
            different += differs ? 1 : 0;
            if (differs) ADD_FAILURE() << x << "," << y << ": " << a << " then " << b;
        }
    }
    EXPECT_EQ(different, 0);
}

TEST_F(RendererTest, TheFirstFrameAndAFrameDrawnWholeAgainPreparePicturesAtOnce)
{
    Node& scaled = AddImage(runtime.Root(), "red", {0.0f, 0.0f}, {30.0f, 20.0f});
    Draw();
    EXPECT_EQ(_tree->LastCounts().prepared, 1);
    scaled.SetSize({34.0f, 20.0f});
    Draw();
    EXPECT_EQ(_tree->LastCounts().prepared, 0) << "a size first seen in a later frame may keep changing";
    scaled.SetSize({38.0f, 20.0f});
    _tree->RedrawAll();
    Draw();
    EXPECT_EQ(_tree->LastCounts().prepared, 1);
    EXPECT_EQ(_tree->LastCounts().repainted, 200 * 100);
    EXPECT_EQ(At(100, 50), RED);
    Draw();
    EXPECT_EQ(_tree->LastCounts().repainted, 0) << "nothing changed";
}

TEST_F(RendererTest, PreparedPicturesHoldAFewOutputsWorthAndGiveThatRoomBackOnceUnused)
{
    // A scaled picture at seven sizes in turn, each prepared in its second frame, fills the room of
    // six outputs (200 x 100 pixels each); an eighth is drawn as it is until the seven, unused for
    // ten seconds, are swept.
    Draw();
    Node& scaled = AddImage(runtime.Root(), "red", {0.0f, 0.0f}, {190.0f, 90.0f});
    for (int shrink = 0; shrink < 8; ++shrink) {
        SCOPED_TRACE(shrink);
        scaled.SetSize({190.0f - static_cast<float>(shrink), 90.0f});
        Draw();
        Draw();
        EXPECT_EQ(_tree->LastCounts().prepared, shrink < 7 ? 1 : 0);
        EXPECT_EQ(At(100, 50), RED);
    }
    int frames = 0;
    while (_tree->LastCounts().prepared == 0 && frames < 1300) {
        Draw();
        ++frames;
    }
    EXPECT_GT(frames, 600) << "kept ten seconds after their last use";
    EXPECT_LE(frames, 1200) << "never given back";
    EXPECT_EQ(At(100, 50), RED);
}

TEST_F(RendererTest, MissingPicturesShowAsPlainRectanglesAndMissingFontsAsNoText)
{
    // An atlas whose picture is gone: its sprites keep their sizes and draw as rectangles.
    std::ofstream(_dir.Path() / "Broken.atlas") << "red 0 0 16 16\n";
    const SpriteAtlas* broken = _resources->LoadAtlas("Broken");
    ASSERT_NE(broken, nullptr);
    Node& node = runtime.Root().CreateChild("broken");
    auto& image = node.AddBehaviour<Image>();
    image.sprite = broken->Find("red");
    image.color = {0.0f, 1.0f, 0.0f, 1.0f};
    image.SetNativeSize();
    Label& label = AddLabel(runtime.Root(), "text", {-60.0f, 0.0f}, {60.0f, 40.0f}, 20, TextAnchor::MiddleCenter);
    label.font = _resources->LoadFont("Fonts/Missing");
    EXPECT_EQ(label.font, nullptr);
    Draw();
    EXPECT_EQ(At(100, 50), GREEN);
    EXPECT_EQ(Count(10, 30, 70, 70, IsBright), 0);
    EXPECT_EQ(warnings.size(), 2u);  // the picture and the font, once each
}

}  // namespace

TEST_F(RendererTest, APictureFromMemoryIsDrawnAndAReplacementShowsThroughTheSameSprite)
{
    const auto plain = [](int width, int height, Rgba colour) {
        Picture picture{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            picture.rgba.insert(picture.rgba.end(), {colour.r, colour.g, colour.b, 255});
        return picture;
    };
    const Sprite* sprite = _resources->AddPicture("Fetched", plain(20, 10, GREEN));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 20);
    EXPECT_EQ(sprite->height, 10);
    Node& node = runtime.Root().CreateChild("fetched");
    auto& image = node.AddBehaviour<Image>();
    image.sprite = sprite;
    image.SetNativeSize();
    // Scaled, so the software renderer prepares the drawn picture from the second frame on.
    node.SetScale({2.0f, 2.0f});
    Draw();
    Draw();
    Draw();
    EXPECT_EQ(At(100, 50), GREEN);
    EXPECT_GT(_tree->LastCounts().prepared, 0);

    EXPECT_EQ(_resources->AddPicture("Fetched", plain(20, 10, MAGENTA)), sprite);
    Draw();
    EXPECT_EQ(At(100, 50), MAGENTA);
    EXPECT_EQ(_resources->AddPicture("Fetched", Picture{4, 4, {}}), nullptr);
}
