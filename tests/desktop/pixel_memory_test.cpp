/*
 * Exercises SDL's allocation calls after UseLargePagesForPixels has been called, around the 2 MB
 * size from which blocks must start on a large page. Blocks are filled with a byte pattern and
 * read back to show that growing, shrinking and switching allocators lose nothing, and
 * /proc/self/smaps shows what the kernel was told about a block. The allocator belongs to the
 * whole process, so each test makes the call itself and does not rely on another having run.
 */
#include "platform/sdl/pixel_memory.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zarnavo::platform::sdl::UseLargePagesForPixels;

constexpr std::size_t MB = std::size_t{1} << 20;
constexpr std::size_t LARGE_PAGE = 2 * MB;

// The pattern depends on position as well as seed, so shifted bytes show up too. With seed 3 it
// runs 3, 10, 17; byte 36 is 255 and byte 37 wraps to 6. FirstDifference must use the same
// formula.
void Fill(void* memory, std::size_t size, unsigned char seed)
{
    auto* bytes = static_cast<unsigned char*>(memory);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

// The index of the first byte that differs from what Fill wrote, or `size` when all match.
std::size_t FirstDifference(const void* memory, std::size_t size, unsigned char seed)
{
    const auto* bytes = static_cast<const unsigned char*>(memory);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return i;
    }
    return size;
}

bool OnLargePage(const void* memory)
{
    return reinterpret_cast<std::uintptr_t>(memory) % LARGE_PAGE == 0;
}

// The flags of the mapping that holds `memory`, from /proc/self/smaps ("hg": large pages advised).
std::string MappingFlags(const void* memory)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        // Only a mapping's header starts with hex digits running straight up to a dash, as in
        // "7f00-7f80 rw-p"; field lines such as "Rss:" fail this test. The end address is
        // exclusive, so the flags returned are those of the one mapping that holds the address.
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const auto from = std::stoull(line.substr(0, dash), nullptr, 16);
            const auto to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = from <= address && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(PixelMemory, BlocksOfALargePageOrMoreStartOnOneAndAreAdvisedLargePages)
{
    UseLargePagesForPixels();
    void* small = SDL_malloc(LARGE_PAGE - 1);
    void* large = SDL_malloc(5 * MB + 123);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(OnLargePage(large));
    Fill(large, 5 * MB + 123, 3);
    EXPECT_EQ(FirstDifference(large, 5 * MB + 123, 3), 5 * MB + 123);
    // A kernel built without transparent huge pages has no such folder, and there the flag is not
    // expected.
    if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) {
        EXPECT_NE(MappingFlags(large).find(" hg"), std::string::npos) << MappingFlags(large);
    }
    SDL_free(small);
    SDL_free(large);
}

TEST(PixelMemory, ResizingKeepsTheContentAcrossEitherKindOfBlock)
{
    UseLargePagesForPixels();
    struct Case {
        std::size_t from;
        std::size_t to;
    };
    const Case cases[] = {
        {1000, 3 * MB},            // SDL's own block grows past a large page
        {3 * MB, 1000},            // a mapped block shrinks to a small one
        {3 * MB, 7 * MB + 5},      // a mapped block grows
        {7 * MB, 2 * MB},          // and shrinks, still mapped
        {LARGE_PAGE, LARGE_PAGE},  // the same size
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.from) + " -> " + std::to_string(test.to));
        void* block = SDL_malloc(test.from);
        ASSERT_NE(block, nullptr);
        Fill(block, test.from, 11);
        void* resized = SDL_realloc(block, test.to);
        ASSERT_NE(resized, nullptr);
        // A resize keeps the smaller of the two sizes: 1000 bytes both for 1000 -> 3 MB and for 3
        // MB -> 1000.
        const std::size_t kept = test.from < test.to ? test.from : test.to;
        EXPECT_EQ(FirstDifference(resized, kept, 11), kept);
        // Writing the full new size shows that the block really reaches that far, not just that
        // the old bytes were carried over.
        Fill(resized, test.to, 5);
        SDL_free(resized);
    }
    EXPECT_NE(SDL_realloc(nullptr, 3 * MB), nullptr);
}

TEST(PixelMemory, ZeroedBlocksReadAsZerosAfterADirtyOneWasFreed)
{
    UseLargePagesForPixels();
    void* dirty = SDL_calloc(1, 4 * MB);
    ASSERT_NE(dirty, nullptr);
    Fill(dirty, 4 * MB, 1);
    SDL_free(dirty);
    // The same 4 MB as the dirty block, now asked for as 262144 items of 16 bytes, so freed memory
    // that is used again would show its old content.
    auto* zeroed = static_cast<unsigned char*>(SDL_calloc(4 * MB / 16, 16));
    ASSERT_NE(zeroed, nullptr);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < 4 * MB; ++i) nonZero += zeroed[i] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    SDL_free(zeroed);
    // A count and size whose product overflows is refused, not wrapped round to a small block.
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 8, 16), nullptr);
}

TEST(PixelMemory, ABlockAllocatedBeforeGoesBackToSdlsOwnAllocator)
{
    void* before = SDL_malloc(3 * MB);
    void* grown = SDL_malloc(100);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(grown, nullptr);
    Fill(grown, 100, 9);
    UseLargePagesForPixels();
    // Repeating the call must do no harm: blocks handed out earlier still have to be resized and
    // freed by the allocator they came from.
    UseLargePagesForPixels();
    grown = SDL_realloc(grown, 200);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(FirstDifference(grown, 100, 9), 100u);
    SDL_free(grown);
    SDL_free(before);
}

TEST(PixelMemory, SurfacesOfPictureSizeAreMadeBlittedAndFreed)
{
    UseLargePagesForPixels();
    // At 4 bytes a pixel this takes 4,734,000 bytes and the screen 2,908,160, so both are larger
    // than a large page.
    SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormat(0, 1500, 789, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(SDL_FillRect(atlas, nullptr, 0xFF336699u), 0);
    SDL_Rect part{100, 100, 300, 200};
    SDL_Rect at{10, 20, 300, 200};
    ASSERT_EQ(SDL_BlitSurface(atlas, &part, screen, &at), 0);
    // The pitch counts bytes, so the step to row 20 is taken before the cast to pixels. Column 10
    // is the first one blitted; column 9 keeps the zero of a new surface. The fill is opaque, so
    // blending leaves its colour unchanged.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(screen->pixels) + 20 * screen->pitch);
    EXPECT_EQ(row[10], 0xFF336699u);
    EXPECT_EQ(row[9], 0u);
    SDL_FreeSurface(atlas);
    SDL_FreeSurface(screen);
}

}  // namespace
