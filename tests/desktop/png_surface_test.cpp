/*
 * Checks the PNG reader and writer of the SDL platform layer by sending small pictures through
 * real files in a temporary folder. Test input is made with libpng directly, so loading is judged
 * against bytes that the writer under test did not produce. Loaded surfaces are compared pixel by
 * pixel with expected channel values, broken files by the reason they report. The saving test goes
 * the other way: it draws a surface, saves it and reads the file back through the loader.
 */
#include "platform/sdl/png_surface.h"

#include "desktop_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using zarnavo::desktop_test::TempDir;
using zarnavo::platform::sdl::LoadPngSurface;
using zarnavo::platform::sdl::SavePngSurface;

// A PNG written with libpng's full interface, so that any colour type, depth and interlacing can
// be made; `rows` holds each row's bytes as the file stores them before filtering.
struct RawPng {
    // Not explicit and mostly defaulted, so that a table row can write a format as a brace list:
    // {PNG_COLOR_TYPE_RGB} means 8 bits a sample, not interlaced, no palette.
    RawPng(int type, int depth = 8, bool adam7 = false, std::vector<png_color> colours = {},
           std::vector<png_byte> alphas = {})
        : colorType(type),
          bitDepth(depth),
          interlaced(adam7),
          palette(std::move(colours)),
          paletteAlpha(std::move(alphas))
    {}
    int colorType;
    int bitDepth;
    bool interlaced;
    std::vector<png_color> palette;
    // One alpha for each palette entry from the first on; it may be shorter than the palette, and
    // PNG takes the entries left over as opaque.
    std::vector<png_byte> paletteAlpha;
};

// `rows` must hold `height` rows, each long enough for `width` pixels of the format, since libpng
// reads through bare pointers and cannot check. An ASSERT in here leaves only this helper; the
// calling test runs on.
void WriteRawPng(const std::filesystem::path& file, int width, int height, const RawPng& format,
                 const std::vector<std::vector<png_byte>>& rows)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a value other than 0, which then
    // fails the assertion.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), format.bitDepth,
                 format.colorType, format.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must be set before png_write_info, which writes them ahead of the
    // pixels.
    if (!format.palette.empty()) {
        png_set_PLTE(png, info, format.palette.data(), static_cast<int>(format.palette.size()));
    }
    if (!format.paletteAlpha.empty()) {
        png_set_tRNS(png, info, format.paletteAlpha.data(), static_cast<int>(format.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // libpng's signature wants non-const rows, hence the cast. The pointers refer to the caller's
    // vectors, nothing is copied.
    for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    // Makes the several passes of an interlaced picture by itself, so the rows are given the same
    // way for both kinds.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// A pixel of an ARGB8888 surface as {r, g, b, a}.
std::array<int, 4> At(const SDL_Surface& surface, int x, int y)
{
    EXPECT_EQ(surface.format->format, SDL_PIXELFORMAT_ARGB8888);
    // Rows are `pitch` bytes apart, which may be more than four times the width, so the step down
    // is made in bytes before the cast to 32-bit pixels.
    const auto* row = static_cast<const Uint8*>(surface.pixels) + static_cast<std::ptrdiff_t>(y) * surface.pitch;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], surface.format, &r, &g, &b, &a);
    return {r, g, b, a};
}

TEST(PngSurface, EveryKindOfPngComesOutAsArgbWithTheSamePixels)
{
    TempDir dir;
    struct Case {
        const char* name;
        RawPng format;
        std::vector<std::vector<png_byte>> rows;  // 2 x 2 pixels
        std::array<int, 4> topLeft;
        std::array<int, 4> bottomRight;
    };
    // The 16-bit samples are stored high byte first, and the high byte alone is expected: 200, 9
    // is 51209, which gives 200, while scaling by 257 would round to 199. In the palette case
    // pixel (1, 1) has index 1, green with alpha 0. The clear "rgba" pixel must keep its colour
    // 10, 20, 30.
    const Case cases[] = {
        {"rgb",
         {PNG_COLOR_TYPE_RGB},
         {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 1, 2, 3}},
         {10, 20, 30, 255},
         {1, 2, 3, 255}},
        {"rgba",
         {PNG_COLOR_TYPE_RGB_ALPHA},
         {{10, 20, 30, 0, 4, 5, 6, 7}, {8, 9, 10, 11, 200, 100, 50, 128}},
         {10, 20, 30, 0},
         {200, 100, 50, 128}},
        {"grey", {PNG_COLOR_TYPE_GRAY}, {{0, 99}, {200, 255}}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"grey and alpha",
         {PNG_COLOR_TYPE_GRAY_ALPHA},
         {{7, 70, 8, 80}, {9, 90, 60, 6}},
         {7, 7, 7, 70},
         {60, 60, 60, 6}},
        {"16 bits",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16},
         {{1, 2, 3, 4, 5, 6, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0, 0, 200, 9, 100, 9, 50, 9, 128, 9}},
         {1, 3, 5, 255},
         {200, 100, 50, 128}},
        {"palette with alpha",
         {PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 0}},
         {{0, 1}, {2, 1}},
         {255, 0, 0, 255},
         {0, 255, 0, 0}},
        {"interlaced",
         {PNG_COLOR_TYPE_RGB, 8, true},
         {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 1, 2, 3}},
         {10, 20, 30, 255},
         {1, 2, 3, 255}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto file = dir.Path() / (std::string(test.name) + ".png");
        WriteRawPng(file, 2, 2, test.format, test.rows);
        std::string error;
        const auto surface = LoadPngSurface(file, error);
        ASSERT_NE(surface, nullptr) << error;
        EXPECT_EQ((std::array{surface->w, surface->h}), (std::array{2, 2}));
        EXPECT_EQ(At(*surface, 0, 0), test.topLeft);
        EXPECT_EQ(At(*surface, 1, 1), test.bottomRight);
    }
}

TEST(PngSurface, AFileThatIsNotAWholeSoundPngFailsWithItsReason)
{
    TempDir dir;
    const auto good = dir.Path() / "good.png";
    WriteRawPng(good, 2, 2, {PNG_COLOR_TYPE_RGB}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary stream is closed at the end of its statement, so the content is on disk before
    // the path is returned.
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.Path() / name, std::ios::binary) << content;
        return dir.Path() / name;
    };
    // The pixels' chunk with its checksum changed: zlib's own is not checked, the chunk's still is.
    std::string damaged = bytes;
    const std::size_t name = damaged.find("IDAT");
    std::size_t length = 0;
    // A chunk is a four-byte length, high byte first, then the name, the data and the checksum.
    // The cast keeps bytes above 127 from counting as negative.
    for (std::size_t i = name - 4; i < name; ++i) length = length * 256 + static_cast<unsigned char>(damaged[i]);
    // Name plus 4 is where the data starts, so adding the length reaches the checksum's first
    // byte. XOR with a value other than 0 is sure to change it.
    damaged[name + 4 + length] = static_cast<char>(damaged[name + 4 + length] ^ 0x55);
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    const Case cases[] = {
        {dir.Path() / "missing.png", "it cannot be opened"},
        {write("text.png", "not a picture at all"), "it is not a PNG file"},
        {write("empty.png", ""), "it is not a PNG file"},
        {write("cut.png", bytes.substr(0, bytes.size() / 2)), "the file ends early"},
        {write("damaged.png", damaged), "CRC error"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file.filename().string());
        std::string error;
        EXPECT_EQ(LoadPngSurface(test.file, error), nullptr);
        // Only part of the message has to match, so the loader may add words around the reason.
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    }
}

// The fill's alpha of 44 is expected back as 255, because an RGB file has no alpha; the colours
// must come back unchanged, not darkened by it.
TEST(PngSurface, ASavedSurfaceIsAnRgbPngOfTheSamePixels)
{
    TempDir dir;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(picture, nullptr);
    SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 11, 22, 33, 44));
    // The last pixel of a 3 x 2 picture: unequal sides make a mix-up of width and height or a
    // wrong row step show.
    const SDL_Rect corner{2, 1, 1, 1};
    SDL_FillRect(picture, &corner, SDL_MapRGBA(picture->format, 200, 150, 100, 255));
    std::string error;
    ASSERT_TRUE(SavePngSurface(*picture, dir.Path() / "shot.png", error)) << error;
    SDL_FreeSurface(picture);
    const auto loaded = LoadPngSurface(dir.Path() / "shot.png", error);
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(At(*loaded, 0, 0), (std::array{11, 22, 33, 255}));
    EXPECT_EQ(At(*loaded, 2, 1), (std::array{200, 150, 100, 255}));
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    // The folder does not exist, so the file cannot be created and saving has to return false.
    EXPECT_FALSE(SavePngSurface(*small, dir.Path() / "no such folder" / "shot.png", error));
    EXPECT_FALSE(error.empty());
    SDL_FreeSurface(small);
}

}  // namespace
