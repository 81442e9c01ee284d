#include "app/assets_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zarnavo::app::AssetDir;
using zarnavo::app::Options;

// An installed tree: the program's directory games/ and the assets in share/zarnavo beside it; and
// a tree whose share/zarnavo holds no assets.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-tree-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "usr" / "games");
        std::filesystem::create_directories(root / "usr" / "share" / "zarnavo");
        std::ofstream(root / "usr" / "share" / "zarnavo" / "SpriteAtlas.atlas") << "bg 0 0 1 1 0 0 0 0\n";
        std::filesystem::create_directories(root / "bare" / "games");
        std::filesystem::create_directories(root / "bare" / "share" / "zarnavo");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
};

TEST_F(InstalledTree, TheAssetsAskedForWinThenTheInstalledOnesThenTheBuilds)
{
    Options given;
    given.assets = "/chosen";
    const auto program = root / "usr" / "games";
    const auto build = AssetDir(Options{}, nullptr, {});
    EXPECT_EQ(AssetDir(given, "/from-env", program), "/chosen");
    EXPECT_EQ(AssetDir(Options{}, "/from-env", program), "/from-env");
    EXPECT_EQ(AssetDir(Options{}, "", program), root / "usr" / "share" / "zarnavo");
    EXPECT_EQ(AssetDir(Options{}, nullptr, program), root / "usr" / "share" / "zarnavo");
    // Moved as a whole, the tree still finds its own.
    std::filesystem::rename(root / "usr", root / "opt");
    EXPECT_EQ(AssetDir(Options{}, nullptr, root / "opt" / "games"), root / "opt" / "share" / "zarnavo");
    // A program with no assets beside it is the build's.
    EXPECT_EQ(AssetDir(Options{}, nullptr, root / "bare" / "games"), build);
    EXPECT_NE(build, root / "bare" / "share" / "zarnavo");
}

}  // namespace
