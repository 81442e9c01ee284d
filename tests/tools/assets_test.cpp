/*
 * Checks the files the asset build wrote, and the packing, list, PNG and WAV code behind them. The
 * atlas and picture tests take names and sizes from the text lists in ART, read the result from
 * ASSETS and compare it with separate renders, so lists, renders and assets must belong to the
 * same build. BuiltAtlasTest loads the list, the manifest and the texture afresh before each of
 * its tests. Sounds are measured against a table of expected lengths. The other tests feed made-up
 * data to the library code, and those that write files use the temporary directory and remove
 * their files at the end.
 */
#include "assets/atlas_packer.h"
#include "assets/png_image.h"
#include "assets/sprite_list.h"
#include "assets/wav.h"

#include "platform/headless/headless_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo::assets;
using zarnavo::platform::Sprite;
using zarnavo::platform::headless::HeadlessResources;

namespace {

// The four directories are macros that the build must define as string literals. ASSETS holds what
// is tested, ART the lists that say what to expect, and the two rendered directories the reference
// pixels.
const std::filesystem::path ASSETS = ZARNAVO_ASSET_DIR;
const std::filesystem::path ART = ZARNAVO_ART_DIR;
const std::filesystem::path RENDERED = ZARNAVO_RENDERED_SPRITE_DIR;
const std::filesystem::path RENDERED_PICTURES = ZARNAVO_RENDERED_PICTURE_DIR;

// A PNG file's colour type (2 RGB, 6 RGBA) and the filter byte of each row, for a non-interlaced
// 8-bit RGB or RGBA file; empty filters when the file is not one.
struct PngRows {
    // Stays -1 when the file is too short to hold a header.
    int colorType = -1;
    // One entry per row from the top; 0 means that the row is stored unfiltered.
    std::vector<int> filters;
};

// Reads four bytes, most significant first, so 00 00 01 2C gives 300. The caller must make sure
// that at + 4 lies within the bytes. The cast to unsigned char matters: where char is signed, a
// byte of 0x80 or more would otherwise be sign-extended and overwrite the higher bits.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

PngRows ReadPngRows(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngRows rows;
    // The 8-byte signature and the complete IHDR chunk take 33 bytes, so past this check the width
    // at 16, the height at 20 and the colour type at 25 can be read.
    if (bytes.size() < 33) return rows;
    const std::uint32_t width = BigEndian(bytes, 16);
    const std::uint32_t height = BigEndian(bytes, 20);
    rows.colorType = static_cast<unsigned char>(bytes[25]);
    std::string compressed;
    // Walks the chunks: 4 bytes of length, 4 of type, the data, then 4 of checksum, hence the step
    // of 12 + length. The IDAT pieces are joined before inflating because one zlib stream may be
    // split over several chunks.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = BigEndian(bytes, at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0) compressed += bytes.substr(at + 8, length);
        at += 12 + length;
    }
    // Each row is one filter byte followed by its pixels. A row of 40 RGB pixels takes 121 bytes,
    // and as RGBA it takes 161.
    const std::size_t stride = width * (rows.colorType == 6 ? 4u : 3u) + 1;
    std::vector<unsigned char> raw(stride * height);
    uLongf size = static_cast<uLongf>(raw.size());
    // The inflated size must match exactly. Another bit depth or pixel layout generally gives a
    // different size and ends here, with the colour type set but the filters empty.
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != raw.size()) {
        return rows;
    }
    for (std::uint32_t y = 0; y < height; ++y) rows.filters.push_back(raw[y * stride]);
    return rows;
}

// A list that fails to parse is reported without stopping the test, and the caller gets whatever
// the vector then holds. Callers that loop over the result assert that it is not empty where an
// empty list would let the test pass without checking anything.
std::vector<SpriteSpec> ReadList(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<SpriteSpec> sprites;
    std::string error;
    EXPECT_TRUE(ParseSpriteList(text.str(), sprites, error)) << error;
    return sprites;
}

// Compares the four RGBA bytes, so two fully transparent pixels with different hidden colours
// count as different.
bool SamePixel(const Image& a, int ax, int ay, const Image& b, int bx, int by)
{
    return std::equal(a.Pixel(ax, ay), a.Pixel(ax, ay) + 4, b.Pixel(bx, by));
}

// The atlas the build wrote, read back through the headless resources as the game reads it.
class BuiltAtlasTest : public ::testing::Test {
protected:
    // The manifest has to be loaded before LoadAtlas can find the atlas by name. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        _listed = ReadList(ART / "atlas.txt");
        std::string error;
        ASSERT_TRUE(_resources.LoadAtlasManifest(ASSETS / "SpriteAtlas.atlas", error)) << error;
        _atlas = _resources.LoadAtlas("SpriteAtlas");
        ASSERT_TRUE(ReadPng(ASSETS / "SpriteAtlas.png", _texture, error)) << error;
    }

    // A missing name is reported and answered with an empty sprite, so the calling loop can go on
    // to the next name. That sprite is static because the function returns a reference.
    const Sprite& Packed(const std::string& name)
    {
        const Sprite* sprite = _atlas->Find(name);
        EXPECT_NE(sprite, nullptr) << name;
        static const Sprite none;
        return sprite != nullptr ? *sprite : none;
    }

    std::vector<SpriteSpec> _listed;
    HeadlessResources _resources;
    const zarnavo::platform::SpriteAtlas* _atlas = nullptr;
    Image _texture;
};

TEST_F(BuiltAtlasTest, HoldsEveryListedSpriteWithItsSizeAndBorders)
{
    ASSERT_FALSE(_listed.empty());
    // The list parser refuses duplicate names, so equal counts together with a successful lookup
    // of each listed name mean that the atlas holds no extra sprite.
    EXPECT_EQ(_atlas->Size(), _listed.size());
    for (const SpriteSpec& spec : _listed) {
        const Sprite& sprite = Packed(spec.name);
        EXPECT_EQ(sprite.width, spec.width) << spec.name;
        EXPECT_EQ(sprite.height, spec.height) << spec.name;
        // The order is left, bottom, right, top, and the list's borders must use the same one.
        EXPECT_EQ((std::array{sprite.borderLeft, sprite.borderBottom, sprite.borderRight, sprite.borderTop}),
                  spec.borders)
            << spec.name;
    }
}

// With the padding around each rectangle counted in, no two overlap and all lie inside the texture.
TEST_F(BuiltAtlasTest, PaddedRectanglesLieInsideTheTextureWithoutOverlapping)
{
    EXPECT_LE(_texture.width, ATLAS_MAX_SIDE);
    EXPECT_LE(_texture.height, ATLAS_MAX_SIDE);
    constexpr int p = ATLAS_PADDING;
    for (std::size_t i = 0; i < _listed.size(); ++i) {
        const Sprite& a = Packed(_listed[i].name);
        EXPECT_TRUE(a.x >= p && a.y >= p && a.x + a.width + p <= _texture.width &&
                    a.y + a.height + p <= _texture.height)
            << a.name << " at " << a.x << "," << a.y;
        for (std::size_t j = i + 1; j < _listed.size(); ++j) {
            const Sprite& b = Packed(_listed[j].name);
            // Two padded rectangles are apart when one ends before the other begins on at least
            // one axis. Touching is allowed: if p were 2, a sprite at x 2 with width 10 would end
            // at 14 with its padding, and its right neighbour could start at 16.
            const bool apart = a.x + a.width + p <= b.x - p || b.x + b.width + p <= a.x - p ||
                               a.y + a.height + p <= b.y - p || b.y + b.height + p <= a.y - p;
            EXPECT_TRUE(apart) << a.name << " and " << b.name;
        }
    }
}

// Every sprite's pixels are the rendered SVG's, and the padding repeats its edge pixels.
TEST_F(BuiltAtlasTest, PixelsAreTheRenderedSvgsWithExtrudedEdges)
{
    for (const SpriteSpec& spec : _listed) {
        Image rendered;
        std::string error;
        ASSERT_TRUE(ReadPng(RENDERED / (spec.name + ".png"), rendered, error)) << error;
        const Sprite& sprite = Packed(spec.name);
        // Mismatches are counted instead of asserted one by one, so a wrong sprite gives one
        // failure message and not one for each pixel.
        int mismatches = 0;
        // The loops also cover the padding, and the clamp maps each position there to the nearest
        // pixel of the sprite: x = -1 reads column 0, x = width reads column width - 1, and the
        // corners repeat the corner pixels.
        for (int y = -ATLAS_PADDING; y < sprite.height + ATLAS_PADDING; ++y) {
            for (int x = -ATLAS_PADDING; x < sprite.width + ATLAS_PADDING; ++x) {
                const int sx = std::clamp(x, 0, sprite.width - 1);
                const int sy = std::clamp(y, 0, sprite.height - 1);
                if (!SamePixel(_texture, sprite.x + x, sprite.y + y, rendered, sx, sy)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << spec.name;
    }
}

TEST(AtlasPackerTest, RefusesWhatCannotFitAndNeverOverlaps)
{
    PackedLayout layout;
    std::string error;
    // One less than the limit is still too wide, because the padding on both sides is added to it.
    // The error text tells this case from a set of rectangles that only fails together.
    const std::vector<Size> tooWide{{ATLAS_MAX_SIDE - 1, 10}};
    EXPECT_FALSE(PackRectangles(tooWide, ATLAS_PADDING, ATLAS_MAX_SIDE, layout, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;

    const std::vector<Size> tooMany(5, Size{3000, 3000});
    EXPECT_FALSE(PackRectangles(tooMany, ATLAS_PADDING, ATLAS_MAX_SIDE, layout, error));
    EXPECT_NE(error.find("do not fit"), std::string::npos) << error;

    // Many odd sizes (with a tall thin and a wide flat one) on a small texture limit.
    std::vector<Size> mixed{{3, 250}, {250, 3}};
    // The sizes come from a formula, so each run packs the same set. Widths lie in 7 to 67 and
    // heights in 5 to 51; i = 2 gives 20 by 17.
    for (int i = 0; i < 60; ++i) mixed.push_back(Size{7 + (i * 37) % 61, 5 + (i * 53) % 47});
    ASSERT_TRUE(PackRectangles(mixed, 1, 512, layout, error)) << error;
    ASSERT_EQ(layout.positions.size(), mixed.size());
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const Point a = layout.positions[i];
        EXPECT_TRUE(a.x >= 1 && a.y >= 1 && a.x + mixed[i].width + 1 <= layout.width &&
                    a.y + mixed[i].height + 1 <= layout.height);
        // Positions are matched to the input by index, so the packer must return them in input
        // order. The 2 is the padding of 1 on either side of the gap.
        for (std::size_t j = i + 1; j < mixed.size(); ++j) {
            const Point b = layout.positions[j];
            EXPECT_TRUE(a.x + mixed[i].width + 2 <= b.x || b.x + mixed[j].width + 2 <= a.x ||
                        a.y + mixed[i].height + 2 <= b.y || b.y + mixed[j].height + 2 <= a.y)
                << i << " and " << j;
        }
    }
}

TEST(SpriteListTest, MalformedLinesAreRefusedWithTheirLine)
{
    // In order: no height, a height that is no number, a zero side, a side of 5000, three borders
    // instead of four, borders of 3 and 3 that exceed a side of 5, a negative border, a name with
    // a path in it, and a repeated name. Names become file names in these tests, which is why a
    // path matters.
    const char* bad[] = {
        "a 10",          "a 10 x",         "a 0 5",    "a 5 5000",     "a 5 5 1 1 1",
        "a 5 5 3 0 3 0", "a 5 5 0 -1 0 0", "../a 5 5", "a 5 5\na 6 6",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // Parsing is all or nothing: the valid line "first 4 4" comes before the bad one, yet the
        // vector must keep its old single entry.
        std::vector<SpriteSpec> sprites{SpriteSpec{"kept", 1, 1, {}}};
        std::string error;
        EXPECT_FALSE(ParseSpriteList(std::string("# list\nfirst 4 4\n") + line + "\n", sprites, error));
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].name, "kept");
    }
}

TEST(BuiltPicturesTest, EveryPictureHasItsNativeSizeTheRenderedPixelsAndNoRowFilters)
{
    const auto pictures = ReadList(ART / "pictures.txt");
    ASSERT_FALSE(pictures.empty());
    for (const SpriteSpec& spec : pictures) {
        Image image;
        std::string error;
        ASSERT_TRUE(ReadPng(ASSETS / "Pictures" / (spec.name + ".png"), image, error)) << error;
        EXPECT_EQ(image.width, spec.width) << spec.name;
        EXPECT_EQ(image.height, spec.height) << spec.name;
        // Written again to decode fast: the same pixels as rendered, with no row filtered.
        Image rendered;
        ASSERT_TRUE(ReadPng(RENDERED_PICTURES / (spec.name + ".png"), rendered, error)) << error;
        EXPECT_TRUE(image.rgba == rendered.rgba) << spec.name;
        const PngRows rows = ReadPngRows(ASSETS / "Pictures" / (spec.name + ".png"));
        // One zero is expected per row. A file that ReadPngRows cannot read gives no filters at
        // all and so fails here too.
        EXPECT_EQ(rows.filters, std::vector<int>(static_cast<std::size_t>(spec.height), 0)) << spec.name;
    }
}

TEST(FastPngTest, KeepsEveryPixelAndDropsAlphaOnlyWhenEveryPixelIsOpaque)
{
    // The process id keeps test runs at the same time from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zarnavo-fast-png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image picture;
    picture.width = 40;
    picture.height = 30;
    picture.rgba.resize(40 * 30 * 4);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* pixel = picture.Pixel(x, y);
            pixel[0] = static_cast<std::uint8_t>(x * 6);
            pixel[1] = static_cast<std::uint8_t>(y * 8);
            // Grows up to 39 * 29 = 1131 and wraps modulo 256, giving less regular values than the
            // two plain gradients.
            pixel[2] = static_cast<std::uint8_t>(x * y);
            pixel[3] = 255;
        }
    }
    Image translucent = picture;
    // A single pixel, the last one, is one step short of opaque. That must be enough to keep the
    // alpha channel, so a check that stops early would be caught.
    translucent.Pixel(39, 29)[3] = 254;
    struct Case {
        const char* name;
        const Image& image;
        int colorType;
    };
    for (const Case& test : {Case{"opaque", picture, 2}, Case{"translucent", translucent, 6}}) {
        SCOPED_TRACE(test.name);
        const auto file = dir / (std::string(test.name) + ".png");
        std::string error;
        ASSERT_TRUE(WriteFastPng(file, test.image, error)) << error;
        Image back;
        ASSERT_TRUE(ReadPng(file, back, error)) << error;
        EXPECT_TRUE(back.rgba == test.image.rgba);
        const PngRows rows = ReadPngRows(file);
        EXPECT_EQ(rows.colorType, test.colorType);
        EXPECT_EQ(rows.filters, std::vector<int>(30, 0));
    }
    std::string error;
    EXPECT_FALSE(WriteFastPng(dir / "empty.png", Image{}, error));
    std::filesystem::remove_all(dir);
}

TEST(BuiltFontsTest, EveryFontIsATrueTypeFile)
{
    // TrueType outlines are marked by the bytes 0, 1, 0, 0. The stream turns false when fewer than
    // four bytes could be read, so a missing or short file fails as well.
    for (const char* name : {"Rambla-Bold.ttf", "Digital-7MonoA.ttf", "StandIn.ttf", "StandIn-Bold.ttf"}) {
        std::ifstream in(ASSETS / "Fonts" / name, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_TRUE(in && magic[0] == 0 && magic[1] == 1 && magic[2] == 0 && magic[3] == 0) << name;
    }
}

// Each sound: the range its length must lie in, and whether the game plays it as a loop.
struct SoundCase {
    const char* name;
    double minSeconds;
    double maxSeconds;
    bool loops;
};

// GoogleTest finds this function by argument lookup and uses it to print the parameter, which
// would otherwise appear as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuiltSoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(BuiltSoundTest, IsMono16BitPcmOfTheRightLengthWithoutClipping)
{
    const SoundCase& c = GetParam();
    WavData wav;
    std::string error;
    ASSERT_TRUE(ReadWav(ASSETS / "Sounds" / (std::string(c.name) + ".wav"), wav, error)) << error;
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bitsPerSample, 16);
    const double seconds = static_cast<double>(wav.samples.size()) / 44100.0;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);

    // The seam check below reads up to 64 samples from either end, and this keeps the two
    // stretches from overlapping.
    ASSERT_GT(wav.samples.size(), 128u);
    int peak = 0;
    // Widening to int first lets -32768 have a positive counterpart, 32768, which then fails the
    // full-scale check.
    for (const std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767) << "a sample reaches full scale";
    EXPECT_GT(peak, 32767 / 10) << "nearly silent";

    const auto& s = wav.samples;
    if (!c.loops) {
        EXPECT_LE(std::abs(s.front()), 64) << "starts with a click";
        EXPECT_LE(std::abs(s.back()), 64) << "ends with a click";
        return;
    }
    // Across the seam, the wave and its slope change no more than between neighbouring samples near
    // it: a loop cut at the wrong length, faded out or filtered without wrapping jumps here.
    const auto at = [&](std::ptrdiff_t i) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // remainder: at(-1) is the last sample and at(n) the first.
        const auto n = static_cast<std::ptrdiff_t>(s.size());
        return static_cast<int>(s[static_cast<std::size_t>((i % n + n) % n)]);
    };
    const auto step = [&](std::ptrdiff_t i) { return std::abs(at(i) - at(i - 1)); };
    const auto bend = [&](std::ptrdiff_t i) { return std::abs(at(i + 1) - 2 * at(i) + at(i - 1)); };
    int nearStep = 0;
    int nearBend = 0;
    // Gathers the largest change on both sides of the seam as a reference. Starting at 2 leaves
    // out bend(-1), which already reads across the seam.
    for (std::ptrdiff_t i = 2; i < 64; ++i) {
        nearStep = std::max({nearStep, step(i), step(-i)});
        nearBend = std::max({nearBend, bend(i), bend(-i)});
    }
    // step(0) goes from the last sample to the first, and bend(-1) and bend(0) both span the seam.
    // If the largest step nearby is 300, a jump of up to 600 passes.
    EXPECT_LE(step(0), 2 * nearStep);
    EXPECT_LE(std::max(bend(-1), bend(0)), 2 * nearBend);
}

// The name selects the WAV file and also ends the test's name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sounds, BuiltSoundTest,
                         ::testing::Values(SoundCase{"button", 0.03, 0.15, false}, SoundCase{"stop", 0.1, 0.5, false},
                                           SoundCase{"win", 0.8, 1.5, false}, SoundCase{"lose", 0.25, 1.0, false},
                                           SoundCase{"credit", 0.015, 0.03, false}, SoundCase{"reel_1", 1.0, 2.0, true},
                                           SoundCase{"reel_2", 1.0, 2.0, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(WavTest, DamagedFilesAreRefused)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarnavo_wav_test";
    std::filesystem::create_directories(dir);
    // The last value lies beyond full scale on purpose and must come back as 32767 instead of
    // wrapping round.
    const std::vector<float> samples{0.0f, 0.5f, -0.5f, 2.0f};
    std::string error;
    ASSERT_TRUE(WriteWav(dir / "good.wav", samples, 44100, error)) << error;
    WavData wav;
    ASSERT_TRUE(ReadWav(dir / "good.wav", wav, error)) << error;
    EXPECT_EQ(wav.samples, (std::vector<std::int16_t>{0, 16384, -16384, 32767})) << "rounded, then clamped";

    std::ifstream in(dir / "good.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cuts fall inside the opening tag, inside the header, right after a usual 44-byte header
    // with no sample data left, and one byte before the end, which splits the last sample.
    for (const std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{44}, bytes.size() - 1}) {
        // The temporary stream is closed at the end of this statement, so the shortened file is on
        // disk before ReadWav opens it.
        std::ofstream(dir / "cut.wav", std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        EXPECT_FALSE(ReadWav(dir / "cut.wav", wav, error)) << cut;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
