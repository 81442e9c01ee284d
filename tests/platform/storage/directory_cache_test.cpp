#include "platform/storage/directory_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zarnavo::platform;

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A cache in a directory that does not exist yet, under a fresh folder removed afterwards.
class DirectoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so it needs a string of its own that can be
        // changed.
        std::string pattern = (fs::temp_directory_path() / "zarnavo-cache-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        cache.UseDirectory(root / "cache");
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Lists hidden files too, which is how a leftover temporary would show. The cache directory
    // must exist, or the iterator throws.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / "cache")) names.push_back(entry.path().filename());
        return names;
    }

    fs::path root;
    DirectoryCache cache;
};

}  // namespace

TEST_F(DirectoryCacheTest, WritesReplaceWholeFilesInAPrivateDirectoryMadeAtTheFirstWrite)
{
    EXPECT_FALSE(cache.Exists("promo.png"));
    // Neither setting the directory nor asking for a file creates it.
    EXPECT_FALSE(fs::exists(root / "cache"));
    ASSERT_TRUE(cache.Write("promo.png", Bytes("first version")));
    struct stat info {};
    ASSERT_EQ(::stat((root / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(cache.Write("promo.png", Bytes("second")));
    EXPECT_TRUE(cache.Exists("promo.png"));
    EXPECT_EQ(cache.Read("promo.png", 100), Bytes("second"));
    // Nothing but the file itself is left: the temporary was renamed over it.
    EXPECT_EQ(Names(), std::vector<std::string>{"promo.png"});

    // "second" has 6 bytes, so a limit of 5 gives no result rather than the first 5 bytes.
    EXPECT_FALSE(cache.Read("promo.png", 5));  // larger than asked for
    EXPECT_TRUE(cache.Remove("promo.png"));
    EXPECT_FALSE(cache.Exists("promo.png"));
    EXPECT_TRUE(cache.Remove("promo.png"));  // already gone
}

TEST_F(DirectoryCacheTest, AWriteCutShortByAKillIsNeverServed)
{
    ASSERT_TRUE(cache.Write("promo.png", Bytes("complete")));
    // What a killed write leaves: its hidden temporary, half written.
    std::ofstream(root / "cache" / ".promo.png.AbC123") << "compl";
    EXPECT_EQ(cache.Read("promo.png", 100), Bytes("complete"));
    EXPECT_FALSE(cache.Exists(".promo.png.AbC123"));
    EXPECT_FALSE(cache.Read(".promo.png.AbC123", 100));
}

TEST_F(DirectoryCacheTest, NamesThatAreNotPlainReachNothing)
{
    // The directory is made beforehand, so a refusal cannot come from its absence.
    fs::create_directories(root / "cache");
    std::ofstream(root / "outside.png") << "secret";
    for (const char* name : {"../outside.png", "/etc/passwd", "sub/x.png", ".hidden", "", ".."}) {
        EXPECT_FALSE(cache.Write(name, Bytes("x"))) << name;
        EXPECT_FALSE(cache.Exists(name)) << name;
        EXPECT_FALSE(cache.Read(name, 100)) << name;
        EXPECT_FALSE(cache.Remove(name)) << name;
    }
    // The first name would reach this file from the cache directory, so its survival shows that
    // Remove did not follow the path.
    EXPECT_TRUE(fs::exists(root / "outside.png"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(DirectoryCacheTest, WithoutAUsableDirectoryNothingIsCached)
{
    DirectoryCache none;
    EXPECT_FALSE(none.Write("promo.png", Bytes("x")));
    EXPECT_FALSE(none.Exists("promo.png"));

    std::ofstream(root / "file") << "in the way";
    // A regular file stands where the directory should be, so the write has nowhere to go.
    DirectoryCache blocked(root / "file");
    EXPECT_FALSE(blocked.Write("promo.png", Bytes("x")));
}

TEST_F(DirectoryCacheTest, ALinkedCacheFolderIsNeverFollowed)
{
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "promo.png") << "theirs";
    fs::create_symlink(root / "elsewhere", root / "cache");
    EXPECT_FALSE(cache.Write("promo.png", Bytes("ours")));
    EXPECT_FALSE(cache.Exists("promo.png"));
    EXPECT_FALSE(cache.Read("promo.png", 100));
    EXPECT_FALSE(cache.Remove("promo.png"));
    std::ifstream in(root / "elsewhere" / "promo.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

TEST_F(DirectoryCacheTest, TheFolderKeepsToItsLimitsRemovingTheFilesUsedLongestAgoFirst)
{
    DirectoryCache small(root / "cache", {.maxFiles = 3, .maxBytes = 100});
    // Each file a second older than the next, as written over several starts.
    const auto age = [this](const char* name, int secondsAgo) {
        const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
        fs::last_write_time(root / "cache" / name, when);
    };
    ASSERT_TRUE(small.Write("a.png", Bytes("1")));
    ASSERT_TRUE(small.Write("b.png", Bytes("2")));
    ASSERT_TRUE(small.Write("c.png", Bytes("3")));
    age("a.png", 30);
    age("b.png", 20);
    age("c.png", 10);
    // Reading "a" makes it the newest: "b" goes when a fourth file comes.
    ASSERT_TRUE(small.Read("a.png", 10));
    ASSERT_TRUE(small.Write("d.png", Bytes("4")));
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "c.png", "d.png"}));

    // Over the byte limit: older files go until it fits ("c" for the count, then nothing more as
    // 92 bytes fit), never the one just written, even when it alone is larger than the limit.
    ASSERT_TRUE(small.Write("e.png", Bytes(std::string(90, 'e'))));
    names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "d.png", "e.png"}));
    ASSERT_TRUE(small.Write("f.png", Bytes(std::string(150, 'f'))));
    EXPECT_EQ(Names(), std::vector<std::string>{"f.png"});

    // Forty new images one after the other leave no more than the limit.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(small.Write("p" + std::to_string(i) + ".png", Bytes("x")));
    EXPECT_EQ(Names().size(), 3u);
}
