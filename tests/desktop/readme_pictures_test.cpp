#include "platform/desktop/png_surface.h"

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
    Surface loaded(zarnavo::platform::desktop::LoadPngSurface(file, error), &SDL_FreeSurface);
    if (loaded == nullptr) return {nullptr, &SDL_FreeSurface};
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
}

// The share of pixels that differ by more than a little in some channel: anti-aliasing and font
// hinting move edges by a shade; a changed screen moves many pixels by a lot.
double ChangedShare(const SDL_Surface& a, const SDL_Surface& b)
{
    long changed = 0;
    for (int y = 0; y < a.h; ++y) {
        const auto* rowA = static_cast<const unsigned char*>(a.pixels) + y * a.pitch;
        const auto* rowB = static_cast<const unsigned char*>(b.pixels) + y * b.pitch;
        for (int x = 0; x < a.w * 4; x += 4) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rowA[x + c] - rowB[x + c]));
            changed += worst > 48 ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(a.w) * a.h);
}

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
        EXPECT_LT(ChangedShare(*mine, *theirs), 0.005) << "docs/pictures/" << name << " shows another game: " << ADVICE;
    }
    for (const auto& entry : std::filesystem::directory_iterator(committed)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end())
            << "docs/pictures/" << name << " is no longer drawn: " << ADVICE;
    }
}
