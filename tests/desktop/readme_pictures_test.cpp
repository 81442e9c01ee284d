#include "platform/sdl/png_surface.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* ADVICE = "run scripts/pictures.sh and look at the new pictures before committing them";

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A picture as 32-bit RGBA, or null (with the reason in `error`) when it cannot be read.
Surface Load(const std::filesystem::path& file, std::string& error)
{
    Surface loaded(zarnavo::platform::sdl::LoadPngSurface(file, error).release(), &SDL_FreeSurface);
    if (loaded == nullptr) return {nullptr, &SDL_FreeSurface};
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
}

// The pixels that differ by more than a shade in some channel. The same build draws the same
// pictures to the pixel; a few may differ where a renderer rounds another way. A changed screen moves
// many: one segment of one digit of a countdown is some 80 pixels at 640 x 1136.
long ChangedPixels(const SDL_Surface& a, const SDL_Surface& b)
{
    long changed = 0;
    for (int y = 0; y < a.h; ++y) {
        const auto* rowA = static_cast<const unsigned char*>(a.pixels) + y * a.pitch;
        const auto* rowB = static_cast<const unsigned char*>(b.pixels) + y * b.pitch;
        for (int x = 0; x < a.w * 4; x += 4) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rowA[x + c] - rowB[x + c]));
            changed += worst > 24 ? 1 : 0;
        }
    }
    return changed;
}

// The most pixels a picture may differ by and still show the same screen.
constexpr long MOST_CHANGED = 16;

}  // namespace

// Every picture the README shows is one this build draws, and looks the same.
TEST(ReadmePictures, MatchWhatTheBuildDraws)
{
    const std::filesystem::path committed = ZARNAVO_COMMITTED_PICTURES;
    const std::filesystem::path built = ZARNAVO_BUILT_PICTURES;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "the build drew no pictures";
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        const Surface mine = Load(built / name, error);
        ASSERT_NE(mine, nullptr) << error;
        const Surface theirs = Load(committed / name, error);
        ASSERT_NE(theirs, nullptr) << "docs/pictures/" << name << " is missing: " << ADVICE;
        ASSERT_EQ(mine->w, theirs->w) << ADVICE;
        ASSERT_EQ(mine->h, theirs->h) << ADVICE;
        EXPECT_LE(ChangedPixels(*mine, *theirs), MOST_CHANGED)
            << "docs/pictures/" << name << " shows another game: " << ADVICE;
    }
    for (const auto& entry : std::filesystem::directory_iterator(committed)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end())
            << "docs/pictures/" << name << " is no longer drawn: " << ADVICE;
    }
}

// The smallest change a counter or a countdown makes, one segment of one digit lit or dark, is a
// change: a 4 x 20 pixel stroke of the free-credits picture in another shade.
TEST(ReadmePictures, OneSegmentOfADigitIsAChange)
{
    std::string error;
    const Surface picture = Load(std::filesystem::path(ZARNAVO_BUILT_PICTURES) / "free-credits.png", error);
    ASSERT_NE(picture, nullptr) << error;
    const Surface changed(SDL_DuplicateSurface(picture.get()), &SDL_FreeSurface);
    ASSERT_NE(changed, nullptr);
    for (int y = 600; y < 620; ++y) {
        auto* row = static_cast<unsigned char*>(changed->pixels) + y * changed->pitch;
        for (int x = 300; x < 304; ++x) row[x * 4] = static_cast<unsigned char>(row[x * 4] < 128 ? 255 : 0);
    }
    EXPECT_GT(ChangedPixels(*picture, *changed), MOST_CHANGED);
}
