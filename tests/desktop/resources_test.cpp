/*
 * Exercises the loading of atlases, pictures, fonts and sound clips from a folder that each test
 * fills itself. A test writes its files into a temporary directory, asks the fixture's resources
 * object for them by path without extension, and checks the result against the list of warnings
 * that the object reported. The same rules come back throughout: a repeated load gives the same
 * result without a second warning, and a missing or damaged file gives a warning. Files must be on
 * disk before the load that asks for them, because a failed load is remembered as well.
 */
#include "platform/sdl/resources.h"

#include "desktop_fixture.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace zarnavo::platform;
using namespace zarnavo::platform::sdl;
using zarnavo::desktop_test::PixelAt;
using zarnavo::desktop_test::Rgba;
using zarnavo::desktop_test::TempDir;
using zarnavo::desktop_test::WritePng;
using zarnavo::desktop_test::WriteWav;

// Stands in for the audio side: it plays nothing and keeps each clip id with its file in the order
// received, so a test can tell which files were passed on and how often.
class RecordingStore final : public ClipStore {
public:
    void LoadClipFile(AudioClip clip, const std::filesystem::path& file) override
    {
        loaded.emplace_back(clip.id, file);
    }
    std::vector<std::pair<int, std::filesystem::path>> loaded;
};

class ResourcesTest : public ::testing::Test {
protected:
    // The callback appends to this fixture's own list, so a test reads warnings by index in the
    // order they were reported.
    ResourcesTest() : resources(dir.Path(), [this](const std::string& line) { warnings.push_back(line); }) {}

    // The declaration order matters: members are built from top to bottom, and resources takes the
    // path of dir and a callback that writes to warnings. Both must exist before it and outlive
    // it.
    TempDir dir;
    std::vector<std::string> warnings;
    DesktopResources resources;
};

TEST_F(ResourcesTest, AtlasListsSpritesWithBordersAndSkipsBadLines)
{
    // The left half (x 0 to 31) is opaque and the right half has alpha 100, so a sprite's opacity
    // depends on which half its rectangle lies in.
    WritePng(dir.Path() / "SpriteAtlas.png", 64, 32, [](int x, int) {
        return x < 32 ? Rgba{9, 9, 9, 255} : Rgba{9, 9, 9, 100};
    });
    // Of the seven lines, the comment and the blank one are passed over silently and three are
    // good. Two are bad: "broken" has a word for its width, and "outside" would reach x = 60 + 10
    // = 70 in a picture 64 wide. The stream is a temporary, so the file is flushed and closed
    // before the atlas is loaded.
    std::ofstream(dir.Path() / "SpriteAtlas.atlas") << "# name x y width height bl bb br bt\n"
                                                       "\n"
                                                       "solid 0 0 32 32 0 0 0 0\n"
                                                       "box 32 0 20 10 3 4 5 6\n"
                                                       "bare 8 8 4 4\n"
                                                       "broken 1 2 three 4\n"
                                                       "outside 60 0 10 10 0 0 0 0\n";
    const SpriteAtlas* atlas = resources.LoadAtlas("SpriteAtlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->Size(), 3u);
    const Sprite* box = atlas->Find("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((std::array{box->x, box->y, box->width, box->height}), (std::array{32, 0, 20, 10}));
    // The last four columns are read as left, bottom, right, top; four different values would show
    // a swapped pair.
    EXPECT_EQ((std::array{box->borderLeft, box->borderBottom, box->borderRight, box->borderTop}),
              (std::array{3, 4, 5, 6}));
    // A line with only the rectangle is valid, and its borders are zero.
    EXPECT_EQ(atlas->Find("bare")->borderLeft, 0);
    EXPECT_GE(box->texture, 0);
    // Sprites of one atlas share one texture index.
    EXPECT_EQ(atlas->Find("solid")->texture, box->texture);
    // Opacity is judged per sprite and not per picture: solid covers x 0 to 31, all alpha 255,
    // while box starts at x = 32, where alpha is 100.
    EXPECT_TRUE(resources.IsOpaque(*atlas->Find("solid")));
    EXPECT_FALSE(resources.IsOpaque(*box));
    // Both bad lines are counted in a single warning for the file.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("2 line(s) skipped"), std::string::npos) << warnings[0];
    // Loaded once: the same atlas again, no new warning.
    EXPECT_EQ(resources.LoadAtlas("SpriteAtlas"), atlas);
    EXPECT_EQ(warnings.size(), 1u);
    // Textures wait for a renderer.
    EXPECT_EQ(resources.Texture(box->texture), nullptr);
}

TEST_F(ResourcesTest, PicturesLoadByPathWithTheirPixelSize)
{
    WritePng(dir.Path() / "Pictures" / "bg.png", 30, 50, [](int, int) { return Rgba{1, 2, 3, 255}; });
    const Sprite* bg = resources.LoadSprite("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->width, 30);
    EXPECT_EQ(bg->height, 50);
    EXPECT_EQ(bg->name, "bg");
    EXPECT_TRUE(resources.IsOpaque(*bg));
    // The same pointer, not just an equal sprite: the second load is answered from what the first
    // one kept.
    EXPECT_EQ(resources.LoadSprite("bg"), bg);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ResourcesTest, APictureDecodedAheadIsTakenByItsOwnLoadOnlyAndADamagedOneStillWarns)
{
    WritePng(dir.Path() / "Pictures" / "bg.png", 30, 50, [](int, int) { return Rgba{1, 2, 3, 255}; });
    // Size and opacity both differ from bg.png, so a decoded picture handed to the wrong load
    // would show in the checks below.
    WritePng(dir.Path() / "Pictures" / "box.png", 8, 4, [](int, int) { return Rgba{1, 2, 3, 100}; });
    // Another file waiting leaves this one to be decoded as usual.
    StartDecoding(dir.Path() / "Pictures" / "box.png");
    const Sprite* bg = resources.LoadSprite("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ((std::array{bg->width, bg->height}), (std::array{30, 50}));
    EXPECT_TRUE(resources.IsOpaque(*bg));
    // The picture started before bg was loaded is still there for its own load.
    const Sprite* box = resources.LoadSprite("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((std::array{box->width, box->height}), (std::array{8, 4}));
    EXPECT_FALSE(resources.IsOpaque(*box));
    EXPECT_TRUE(warnings.empty());
    // Two files waiting at once: each load takes its own.
    WritePng(dir.Path() / "Pictures" / "wide.png", 12, 3, [](int, int) { return Rgba{4, 5, 6, 255}; });
    WritePng(dir.Path() / "Pictures" / "tall.png", 2, 9, [](int, int) { return Rgba{4, 5, 6, 10}; });
    StartDecoding(dir.Path() / "Pictures" / "wide.png");
    StartDecoding(dir.Path() / "Pictures" / "tall.png");
    // Loaded in the opposite order to the one they were started in, so taking whichever picture
    // was started first would give tall the 12 x 3 size of wide.
    const Sprite* tall = resources.LoadSprite("tall");
    const Sprite* wide = resources.LoadSprite("wide");
    ASSERT_NE(tall, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ((std::array{tall->width, tall->height, wide->width, wide->height}), (std::array{2, 9, 12, 3}));
    EXPECT_FALSE(resources.IsOpaque(*tall));
    EXPECT_TRUE(resources.IsOpaque(*wide));
    std::ofstream(dir.Path() / "Pictures" / "damaged.png") << "not a picture";
    StartDecoding(dir.Path() / "Pictures" / "damaged.png");
    // The decoding started ahead reports nothing to the test by itself; the failure surfaces here,
    // as a null sprite and one warning.
    EXPECT_EQ(resources.LoadSprite("damaged"), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot read the picture"), std::string::npos) << warnings[0];
}

TEST_F(ResourcesTest, WhatIsMissingOrDamagedWarnsOnceAndComesBackEmpty)
{
    std::filesystem::create_directories(dir.Path() / "Fonts");
    std::ofstream(dir.Path() / "Fonts" / "Damaged.ttf") << "not a font at all";
    // Creates a file of zero bytes, which must be reported as unreadable and not as missing.
    std::ofstream(dir.Path() / "Fonts" / "Empty.ttf");
    std::ofstream(dir.Path() / "Pictures.png") << "not a picture";
    // The second round repeats every failing load. Five warnings after ten calls show that each
    // failure is remembered.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(resources.LoadAtlas("SpriteAtlas"), nullptr);
        EXPECT_EQ(resources.LoadSprite("txt_super"), nullptr);
        EXPECT_EQ(resources.LoadFont("Fonts/Rambla-Bold"), nullptr);
        EXPECT_EQ(resources.LoadFont("Fonts/Damaged"), nullptr);
        EXPECT_EQ(resources.LoadFont("Fonts/Empty"), nullptr);
    }
    // The indexes below follow the order of the calls in the first round.
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_NE(warnings[0].find("SpriteAtlas.atlas is missing"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("txt_super.png is missing"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("Rambla-Bold.ttf is missing"), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[3].find("Damaged.ttf cannot be read"), std::string::npos) << warnings[3];
    EXPECT_NE(warnings[4].find("Empty.ttf cannot be read"), std::string::npos) << warnings[4];
}

TEST_F(ResourcesTest, FontsLoadOnceAndOpenFromTheirBytes)
{
    std::filesystem::create_directories(dir.Path() / "Fonts");
    std::filesystem::copy_file(ZARNAVO_TEST_FONT, dir.Path() / "Fonts" / "Sans.ttf");
    const Font* font = resources.LoadFont("Fonts/Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->path, "Fonts/Sans");
    EXPECT_EQ(resources.LoadFont("Fonts/Sans"), font);
    // The font's bytes stay with the program when the file is replaced, as an upgrade does.
    std::filesystem::remove(dir.Path() / "Fonts" / "Sans.ttf");
    // The first face is opened only now, after the file is gone, so it can come only from bytes
    // kept by the load.
    TTF_Font* upright = resources.FontAt(*font, 20, false);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(resources.FontAt(*font, 20, false), upright);
    // Italic has a face of its own, so asking for it does not restyle the upright one.
    EXPECT_NE(resources.FontAt(*font, 20, true), upright);
    // A size of zero gives null instead of a face.
    EXPECT_EQ(resources.FontAt(*font, 0, false), nullptr);
}

TEST_F(ResourcesTest, FontsReadiedAheadAreTheOnesLoadedAndADamagedOneWarnsOnlyWhenAskedFor)
{
    std::filesystem::create_directories(dir.Path() / "Fonts");
    std::filesystem::copy_file(ZARNAVO_TEST_FONT, dir.Path() / "Fonts" / "Sans.ttf");
    std::ofstream(dir.Path() / "Fonts" / "Damaged.ttf") << "not a font at all";
    // Each call that returns true has dealt with one font file, and false ends the loop. The
    // damaged file counts too, which makes two.
    int readied = 0;
    while (resources.ReadyNextFont()) ++readied;
    EXPECT_EQ(readied, 2);
    EXPECT_TRUE(warnings.empty());
    const Font* font = resources.LoadFont("Fonts/Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->path, "Fonts/Sans");
    EXPECT_NE(resources.FontAt(*font, 20, false), nullptr);
    // The warning held back while readying comes with the first load that asks for this font.
    EXPECT_EQ(resources.LoadFont("Fonts/Damaged"), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Damaged.ttf cannot be read"), std::string::npos) << warnings[0];
}

// Each style of a font is one face set to the size asked for: whatever was asked before, it must
// measure and draw as a face opened at that size. Text is hinted lightly, but for the size the font
// is checked at when loaded (16) upright, which has FreeType's default hinting.
TEST_F(ResourcesTest, AFontAtASizeMeasuresAndDrawsAsOneOpenedAtThatSize)
{
    std::filesystem::create_directories(dir.Path() / "Fonts");
    std::filesystem::copy_file(ZARNAVO_TEST_FONT, dir.Path() / "Fonts" / "Sans.ttf");
    const Font* font = resources.LoadFont("Fonts/Sans");
    ASSERT_NE(font, nullptr);
    const char* text = "Wavy fjord quiz: 1,234!";
    const SDL_Color white{255, 255, 255, 255};
    // Down, up and between the styles, as a best-fit search and the labels after it ask.
    const std::pair<int, bool> asked[] = {{30, false}, {12, false}, {16, false}, {30, true}, {47, false},
                                          {16, true},  {12, true},  {16, false}, {13, true}, {12, false}};
    for (const auto& [size, italic] : asked) {
        SCOPED_TRACE(std::to_string(size) + (italic ? " italic" : " upright"));
        // Fetched anew in each round, because the next request for the same style may set this
        // face to another size.
        TTF_Font* face = resources.FontAt(*font, size, italic);
        ASSERT_NE(face, nullptr);
        TTF_Font* fresh = TTF_OpenFont(ZARNAVO_TEST_FONT, size);
        ASSERT_NE(fresh, nullptr);
        // The reference face must get the same hinting as the one under test, or widths and pixels
        // would differ for a reason that has nothing to do with resizing. Size 16 italic is hinted
        // lightly; only 16 upright keeps the default.
        if (size != 16 || italic) TTF_SetFontHinting(fresh, TTF_HINTING_LIGHT);
        if (italic) TTF_SetFontStyle(fresh, TTF_STYLE_ITALIC);
        EXPECT_EQ(TTF_FontHeight(face), TTF_FontHeight(fresh));
        EXPECT_EQ(TTF_FontAscent(face), TTF_FontAscent(fresh));
        EXPECT_EQ(TTF_FontLineSkip(face), TTF_FontLineSkip(fresh));
        int width = 0;
        int freshWidth = 0;
        TTF_SizeUTF8(face, text, &width, nullptr);
        TTF_SizeUTF8(fresh, text, &freshWidth, nullptr);
        EXPECT_EQ(width, freshWidth);
        SDL_Surface* drawn = TTF_RenderUTF8_Blended(face, text, white);
        SDL_Surface* freshDrawn = TTF_RenderUTF8_Blended(fresh, text, white);
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(freshDrawn, nullptr);
        // Stops the test on a size mismatch, since the loop below reads both surfaces with the
        // bounds of the first.
        ASSERT_EQ(std::pair(drawn->w, drawn->h), std::pair(freshDrawn->w, freshDrawn->h));
        // Counts the unequal pixels so that a failure gives one number instead of a message for
        // each pixel.
        int differing = 0;
        for (int y = 0; y < drawn->h; ++y) {
            for (int x = 0; x < drawn->w; ++x) differing += PixelAt(drawn, x, y) == PixelAt(freshDrawn, x, y) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
        // The surfaces and the fresh face belong to the test and are released in each round; the
        // face from resources is not closed here.
        SDL_FreeSurface(drawn);
        SDL_FreeSurface(freshDrawn);
        TTF_CloseFont(fresh);
    }
}

TEST_F(ResourcesTest, ClipsGetIdsByPathAndTheirFilesGoToTheStore)
{
    WriteWav(dir.Path() / "Sounds" / "button.wav", 0.1);
    RecordingStore store;
    // Set before the first load, so that the store is there to receive the file.
    resources.SetClipStore(&store);
    const AudioClip button = resources.LoadClip("Sounds/button");
    const AudioClip missing = resources.LoadClip("Sounds/missing");
    // A repeated path gives the same clip, and the single entry in the store below shows that its
    // file was not passed on again.
    EXPECT_EQ(resources.LoadClip("Sounds/button"), button);
    EXPECT_TRUE(button.IsValid());
    EXPECT_TRUE(missing.IsValid());  // named, so that logs and scripts can say which
    EXPECT_NE(button, missing);
    EXPECT_EQ(resources.ClipName(button), "Sounds/button");
    EXPECT_EQ(resources.ClipName(missing), "Sounds/missing");
    // A default clip was never given a path, so its name is empty.
    EXPECT_EQ(resources.ClipName(AudioClip{}), "");
    // Three loads, one entry: the repeat adds nothing and the missing file never reaches the
    // store.
    ASSERT_EQ(store.loaded.size(), 1u);
    EXPECT_EQ(store.loaded[0].first, button.id);
    EXPECT_EQ(store.loaded[0].second, dir.Path() / "Sounds" / "button.wav");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("missing.wav is missing"), std::string::npos) << warnings[0];
}

}  // namespace
