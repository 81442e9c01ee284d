/*
 * Checks text fitting and emoji handling against files laid out in temporary folders. The label
 * tests share a fixture that copies fonts into a folder, opens resources on it and builds labels;
 * RasterizeLabel's results are checked for face, lines, size and width, and FontInk's edges are
 * compared with the box. The emoji tests need no fixture: one strips texts, the other searches
 * folders. The expected faces and line counts depend on the metrics of the fonts behind the
 * ZARNAVO_TEST macros.
 */
#include "platform/sdl/label_raster.h"
#include "platform/desktop/emoji_text.h"
#include "platform/desktop/label_ink.h"
#include "platform/sdl/resources.h"

#include "desktop_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zarnavo::platform;
using namespace zarnavo::platform::desktop;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::TempDir;

// Open Sans Bold as Fonts/Sans with its condensed face as Fonts/Sans-Narrow, and Fonts/Plain, the
// same font without a narrow face.
class LabelRasterTest : public ::testing::Test {
protected:
    LabelRasterTest() : resources(Fonts(dir)) {}

    static std::filesystem::path Fonts(const TempDir& dir)
    {
        std::filesystem::create_directories(dir.Path() / "Fonts");
        std::filesystem::copy_file(ZARNAVO_TEST_FONT, dir.Path() / "Fonts" / "Sans.ttf");
        std::filesystem::copy_file(ZARNAVO_TEST_NARROW_FONT, dir.Path() / "Fonts" / "Sans-Narrow.ttf");
        std::filesystem::copy_file(ZARNAVO_TEST_FONT, dir.Path() / "Fonts" / "Plain.ttf");
        return dir.Path();
    }

    Label MakeLabel(const std::string& font, const std::string& text, int size, bool bestFit = true)
    {
        Label label;
        label.font = resources.LoadFont(font);
        label.text = text;
        label.fontSize = size;
        label.bestFit = bestFit;
        label.anchor = TextAnchor::MiddleCenter;
        return label;
    }

    // Declared before resources because members are built in declaration order: Fonts(dir) writes
    // into this folder while resources is being initialised. Destruction runs the other way round,
    // so the folder goes last.
    TempDir dir;
    DesktopResources resources;
};

// A text the font sets well keeps it; one it sets too wide, wrapped where the narrow face keeps one
// line, or smaller than the narrow face would, takes the narrow face.
TEST_F(LabelRasterTest, TheNarrowFaceTakesOnlyWhatTheFontSetsTooWide)
{
    struct Case {
        const char* font;
        const char* text;
        int size;
        Vec2 box;
        bool isNarrow;
        int lines;
        bool isFullSize;
    };
    for (const auto& c : {
             Case{"Fonts/Sans", "Get 100 Credits", 35, {330, 100}, false, 1, true},
             Case{"Fonts/Sans", "WATCH AD & GET 150", 35, {330, 100}, true, 1, true},
             Case{"Fonts/Sans", "CURRENT CREDITS", 25, {200, 100}, true, 1, true},
             Case{"Fonts/Sans", "Please review Zarnavo, it encourages us", 30, {200, 50}, true, 2, false},
             Case{"Fonts/Plain", "CURRENT CREDITS", 25, {200, 100}, false, 2, true},
         }) {
        SCOPED_TRACE(c.text);
        const Label label = MakeLabel(c.font, c.text, c.size);
        ASSERT_NE(label.font, nullptr);
        const LabelRaster raster = RasterizeLabel(resources, *label.font, label, c.box, 1.0f, 640, 1136);
        ASSERT_NE(raster.canvas, nullptr);
        EXPECT_EQ(raster.isNarrow, c.isNarrow);
        EXPECT_EQ(raster.lines, c.lines);
        // Both sides are bools, so a false isFullSize demands a changed size: the two-line Sans
        // text asked for at 30 must come back at another size.
        EXPECT_EQ(raster.fontSize == c.size, c.isFullSize) << raster.fontSize;
        // At scale 1 box units are pixels, so the 330 wide box allows a canvas of up to 332.
        EXPECT_LE(raster.canvas->w, static_cast<int>(c.box.x) + 2);
    }
}

// The ink is where the text is drawn: inside the box when it fits, past it when a label without
// best fit holds a text too long, the same in design units at any scale.
TEST_F(LabelRasterTest, TheInkIsWhereTheTextIsDrawn)
{
    FontInk ink(resources);
    // The bounds below are not multiplied by the scale: at 1.6875, ink that ends at pixel 540 has
    // to be reported as 320.
    for (const float scale : {1.0f, 1.6875f}) {
        SCOPED_TRACE(scale);
        const auto fits = ink.Ink(MakeLabel("Fonts/Sans", "Get 100 Credits", 35), {330, 100}, scale, 2000, 2000);
        ASSERT_TRUE(fits.has_value());
        EXPECT_GT(fits->left, 0.0f);
        EXPECT_LT(fits->right, 330.0f);
        EXPECT_GT(fits->top, 20.0f);
        EXPECT_LT(fits->bottom, 80.0f);
        EXPECT_NEAR((fits->left + fits->right) * 0.5f, 165.0f, 2.0f);
        const auto spills =
            ink.Ink(MakeLabel("Fonts/Plain", "Incomprehensibilities", 35, false), {200, 100}, scale, 2000, 2000);
        ASSERT_TRUE(spills.has_value());
        // Centred text wider than its box overhangs both sides, hence a negative left edge as well
        // as a right edge beyond 200.
        EXPECT_LT(spills->left, 0.0f);
        EXPECT_GT(spills->right, 200.0f);
    }
    EXPECT_FALSE(ink.Ink(MakeLabel("Fonts/Sans", " ", 35), {330, 100}, 1.0f, 640, 1136).has_value());
}

// Being outside ASCII is no reason to drop a character: accents and the long dash survive. A
// keycap is the digit 7 followed by a variation selector and an enclosing mark, so removing just
// those two turns three keycaps into 777.
TEST(EmojiText, WithoutAnEmojiFontTheTextKeepsWhatCanBeDrawn)
{
    const std::pair<const char*, const char*> cases[]{
        {"💎100 Free Credits🎁 are now available!", "100 Free Credits are now available!"},
        {"Free Credits are ready!\n🎰Tap to Play 💎Zarnavo!", "Free Credits are ready!\nTap to Play Zarnavo!"},
        {"7️⃣7️⃣7️⃣WIN Triple Sevens NOW!", "777WIN Triple Sevens NOW!"},
        {"⏰Daily Free Credits🎁 are ready!", "Daily Free Credits are ready!"},
        {"Happy St. Patrick's Day🍀!!", "Happy St. Patrick's Day!!"},
        {"Café — déjà vu", "Café — déjà vu"},
        {"🍀🍀", ""},
    };
    for (const auto& [text, kept] : cases) EXPECT_EQ(WithoutEmoji(text), kept) << text;
}

// The font files hold only the word "font", so the answer cannot come from glyph tables. Neither a
// .ttf without Emoji in its name nor a .txt with it is enough. Files sit below the listed folders,
// and a folder that does not exist is passed over.
TEST(EmojiText, AnEmojiFontIsOneWhoseFileSaysSo)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "system" / "truetype" / "dejavu");
    std::ofstream(dir.Path() / "system" / "truetype" / "dejavu" / "DejaVuSans.ttf") << "font";
    std::filesystem::create_directories(dir.Path() / "user" / "noto");
    std::ofstream(dir.Path() / "user" / "noto" / "EmojiNotes.txt") << "not a font";
    const std::vector<std::filesystem::path> folders{dir.Path() / "system", dir.Path() / "user",
                                                     dir.Path() / "missing"};
    EXPECT_FALSE(HasEmojiFont(folders));
    std::ofstream(dir.Path() / "user" / "noto" / "NotoColorEmoji.ttf") << "font";
    EXPECT_TRUE(HasEmojiFont(folders));
}

}  // namespace
