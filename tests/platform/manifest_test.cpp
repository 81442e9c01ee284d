/*
 * Writes small manifest files and loads them through HeadlessResources, which turns their lines
 * into sprites. An atlas line holds a name, position, size and four borders, and its sprites are
 * found through LoadAtlas; a picture line holds a name, size and optional borders, and its sprites
 * are found through LoadSprite. A load either succeeds as a whole or leaves no sprites behind and
 * fills the error with the file and, for a bad line, its number.
 */
#include "platform/headless/headless_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <unistd.h>

using zarnavo::platform::Sprite;
using zarnavo::platform::headless::HeadlessResources;

namespace {

class ManifestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run side by side in separate processes out
        // of each other's directory.
        _dir =
            std::filesystem::temp_directory_path() / ("zarnavo_manifest_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(_dir);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    std::filesystem::path Write(const std::string& text)
    {
        // The name is fixed, so a second Write in the same test replaces the first file.
        const std::filesystem::path file = _dir / "manifest.txt";
        // Binary mode keeps line ends and odd bytes as given. The temporary stream closes at the
        // end of this statement, so the file is complete before it is loaded.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    std::filesystem::path _dir;
    HeadlessResources _resources;
    std::string _error;
};

TEST_F(ManifestTest, AtlasManifestGivesEverySpriteItsRectangleAndBorders)
{
    // Mixes what a reader has to put up with: comments, a blank line, a Windows line end, leading
    // spaces, a tab between fields and a last line without a line break.
    const auto file = Write(
        "# written by the packer\n"
        "\n"
        "item_0 2 2 124 80 0 0 0 0\r\n"
        "  box\t130 2 624 300 40 41 42 43   # sliced\n"
        "star 2 90 60 60 0 0 0 0");
    ASSERT_TRUE(_resources.LoadAtlasManifest(file, _error)) << _error;

    const auto* atlas = _resources.LoadAtlas("SpriteAtlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->Size(), 3u);
    const Sprite* box = atlas->Find("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::tie(box->x, box->y, box->width, box->height), std::make_tuple(130, 2, 624, 300));
    // Borders are written in the order left, bottom, right, top.
    EXPECT_EQ(std::tie(box->borderLeft, box->borderBottom, box->borderRight, box->borderTop),
              std::make_tuple(40, 41, 42, 43));
    const Sprite* star = atlas->Find("star");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(std::tie(star->x, star->y, star->width, star->height), std::make_tuple(2, 90, 60, 60));
}

TEST_F(ManifestTest, PictureManifestAddsSpritesLoadedByName)
{
    // Two numbers are enough for a picture; panel shows the long form with four borders after the
    // size.
    const auto file = Write("# pictures\nbg 640 1136\ntxt_super 500 150\npanel 200 100 10 20 30 40\n");
    ASSERT_TRUE(_resources.LoadPictureManifest(file, _error)) << _error;

    const Sprite* bg = _resources.LoadSprite("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(std::tie(bg->width, bg->height), std::make_tuple(640, 1136));
    const Sprite* panel = _resources.LoadSprite("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(std::tie(panel->borderLeft, panel->borderBottom, panel->borderRight, panel->borderTop),
              std::make_tuple(10, 20, 30, 40));
    EXPECT_EQ(_resources.LoadAtlas("SpriteAtlas"), nullptr) << "pictures stay out of the atlas";
}

TEST_F(ManifestTest, TheCommittedPictureListLoads)
{
    // ZARNAVO_ART_DIR has to be a string literal set by the build, because it is joined to the
    // path by placing the two side by side.
    ASSERT_TRUE(_resources.LoadPictureManifest(ZARNAVO_ART_DIR "/pictures.txt", _error)) << _error;
    for (const char* name :
         {"bg", "txt_super", "txt_triple", "txt_awesome", "txt_twins", "txt_triplets", "txt_quadruplets"}) {
        const Sprite* sprite = _resources.LoadSprite(name);
        ASSERT_NE(sprite, nullptr) << name;
        EXPECT_GT(sprite->width, 0) << name;
    }
}

// Each bad line follows a good one: a failed load must not keep the good sprite either.
TEST_F(ManifestTest, MalformedLinesAreReportedWithTheirLineAndLoadNothing)
{
    // The atlas flag picks the format and loader, and reason is a piece of text the error must
    // contain.
    struct Case {
        const char* line;
        bool atlas;
        const char* reason;
    };
    const Case cases[] = {
        {"bad 1 2 3 4", true, "expected"},
        {"bad 1 2 3 4 0 0 0 0 9", true, "expected"},
        {"bad x 2 30 40 0 0 0 0", true, "position"},
        {"bad -1 2 30 40 0 0 0 0", true, "position"},
        {"bad 1 2 0 40 0 0 0 0", true, "size"},
        {"bad 1 2 30 40abc 0 0 0 0", true, "size"},
        {"bad 1 2 30 99999999999 0 0 0 0", true, "size"},
        {"bad 1 2 30 40 20 0 11 0", true, "larger"},
        {"bad 1 2 30 40 0 -1 0 0", true, "borders"},
        {"good 5 5 10 10 0 0 0 0", true, "twice"},
        {"bad 30", false, "expected"},
        {"bad 30 40 1 2", false, "expected"},
        {"bad 30 4.5", false, "size"},
        {"bad 30 40 0 25 0 25", false, "larger"},
        {"good 30 40", false, "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh resources for each case, so a sprite found below could only come from this load.
        HeadlessResources resources;
        std::string error;
        const auto file =
            Write(std::string(c.atlas ? "good 1 1 10 10 0 0 0 0\n" : "good 10 10\n") + "# note\n" + c.line + "\n");
        const bool loaded =
            c.atlas ? resources.LoadAtlasManifest(file, error) : resources.LoadPictureManifest(file, error);
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(file.string() + ":3: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(resources.LoadAtlas("SpriteAtlas"), nullptr);
        EXPECT_EQ(resources.LoadSprite("good"), nullptr);
    }
}

TEST_F(ManifestTest, MissingOrUnreadableFilesAreErrors)
{
    // The second path is the directory itself, which exists but can't be read as a file.
    for (const std::filesystem::path& file : {_dir / "absent.atlas", _dir}) {
        std::string error;
        EXPECT_FALSE(_resources.LoadAtlasManifest(file, error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        // Emptied so that the next check can't pass on the text left by the first load.
        error.clear();
        EXPECT_FALSE(_resources.LoadPictureManifest(file, error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    EXPECT_EQ(_resources.LoadAtlas("SpriteAtlas"), nullptr);
}

TEST_F(ManifestTest, BinaryGarbageIsAnErrorNotACrash)
{
    std::string garbage;
    // 7919 is odd, so the products run through all 256 byte values before repeating; 4096 bytes
    // hold each value 16 times, zero bytes and line breaks included.
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
    const auto file = Write(garbage);
    EXPECT_FALSE(_resources.LoadAtlasManifest(file, _error));
    EXPECT_FALSE(_resources.LoadPictureManifest(file, _error));
}

}  // namespace
