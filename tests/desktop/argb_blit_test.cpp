/*
 * Blits the same random pixels once with SDL and once with BlitUnscaled, and demands equal results
 * bit for bit. A list of 140 cases is built first, then run in full for each kernel that
 * UseBlitKernel accepts. The kernel is not an argument of BlitUnscaled but a setting that outlives
 * the call, so the test picks it before the cases and picks a fast one again at the end. Both
 * sides start from copies of the same target, since blending depends on what was there before.
 */
#include "platform/sdl/argb_blit.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zarnavo::platform::sdl;

// Pixels with every kind of alpha the blenders treat apart, clear, opaque and in between, in runs
// as sprites have them (a vector step may be all clear or all opaque), over a target whose unused
// top byte holds anything.
std::vector<std::uint32_t> Pixels(int count, std::mt19937& random)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(count));
    std::uint32_t kind = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // A new kind is drawn for about one pixel in six, which makes the runs. Kinds 2 and 3 both
        // mean a random alpha, so half of the draws give mixed pixels.
        if (random() % 6 == 0) kind = random() % 4;
        const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
        pixels[i] = alpha << 24 | (random() & 0xFFFFFFu);
    }
    return pixels;
}

struct Case {
    Uint32 targetFormat;
    bool blend;
    // Red is in the highest byte and alpha in the lowest, unlike the pixels, which have alpha on
    // top.
    std::uint32_t rgba;
    // May reach outside the source, with a negative corner too.
    BlitRect from;
    int toX;
    int toY;
    SDL_Rect clip;
};

std::string Describe(const Case& c, BlitKernel kernel)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s onto %s, %s, rgba %08x, from %d,%d %dx%d to %d,%d, clip %d,%d %dx%d",
                  BlitKernelName(kernel), SDL_GetPixelFormatName(c.targetFormat), c.blend ? "blend" : "none", c.rgba,
                  c.from.x, c.from.y, c.from.w, c.from.h, c.toX, c.toY, c.clip.x, c.clip.y, c.clip.w, c.clip.h);
    return text;
}

// Every kernel the processor has, against SDL's own blit of the same pixels with the same colour
// and alpha modulation, blend mode and clip: all 32 bits of every target pixel must agree.
TEST(ArgbBlit, EveryKernelMakesTheSamePixelsAsSdl)
{
    // Neither width is a multiple of 4 or 8, so whole rows leave pixels over after the vector
    // steps: 45 is five eights and five more.
    constexpr int SOURCE_WIDTH = 45;
    constexpr int SOURCE_HEIGHT = 9;
    constexpr int TARGET_WIDTH = 61;
    constexpr int TARGET_HEIGHT = 13;
    const BlitRect all{0, 0, SOURCE_WIDTH, SOURCE_HEIGHT};
    const SDL_Rect wholeTarget{0, 0, TARGET_WIDTH, TARGET_HEIGHT};
    std::vector<Case> cases;
    for (const Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        for (const bool blend : {false, true}) {
            // White and opaque; a tint; a fade; both; a colour with zero channels; nearly clear; clear.
            for (const std::uint32_t rgba : {0xFFFFFFFFu, 0xC8643CFFu, 0xFFFFFF80u, 0x40E0A0C0u, 0x00FF0001u,
                                             0xFFFFFF01u, 0xFFFFFF00u, 0x123456FEu}) {
                cases.push_back({format, blend, rgba, all, 3, 2, wholeTarget});
            }
            // Widths around the vector steps, cut by the clip, the target's edges and the source's.
            for (const int width : {1, 3, 4, 5, 7, 8, 9, 15, 17, 31, 33}) {
                cases.push_back({format, blend, 0xFFFFFF9Au, {2, 1, width, 5}, 6, 3, wholeTarget});
                cases.push_back({format, blend, 0xFFFFFFFFu, {5, 0, width, 7}, 1, 1, wholeTarget});
            }
            // Cut at the top left: the blit starts at source pixel 7,3 and 38x6 pixels remain.
            cases.push_back({format, blend, 0xE0C0A0FFu, all, -7, -3, wholeTarget});
            // Cut at the bottom right, where 61 - 30 = 31 columns and 13 - 8 = 5 rows are left.
            cases.push_back({format, blend, 0xFFFFFF77u, all, 30, 8, wholeTarget});
            cases.push_back({format, blend, 0x80FF80FFu, all, 2, 1, SDL_Rect{9, 3, 14, 4}});
            // The part left of and above the source is dropped and the target corner moves along,
            // from 10,2 to 14,4. The clip ends at row 9, so 16x5 pixels are drawn.
            cases.push_back({format, blend, 0xFFFFFFC0u, {-4, -2, 20, 20}, 10, 2, SDL_Rect{0, 0, 40, 9}});
            // Only 5 columns and 4 rows of the source lie inside this rectangle.
            cases.push_back({format, blend, 0xFFFFFFFFu, {40, 5, 20, 20}, 0, 0, wholeTarget});
        }
    }
    // The fixed seed gives the same pixels on every run, so a reported case can be repeated.
    std::mt19937 random(5);
    const std::vector<std::uint32_t> sourcePixels = Pixels(SOURCE_WIDTH * SOURCE_HEIGHT, random);
    const std::vector<std::uint32_t> targetPixels = Pixels(TARGET_WIDTH * TARGET_HEIGHT, random);

    int kernels = 0;
    for (const BlitKernel kernel : {BlitKernel::Scalar, BlitKernel::Sse2, BlitKernel::Avx2}) {
        if (!UseBlitKernel(kernel)) continue;
        ++kernels;
        for (const Case& c : cases) {
            std::vector<std::uint32_t> sourceCopy = sourcePixels;
            // The surface borrows the vector's memory and does not free it, so the vector must
            // outlive the surface.
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(sourceCopy.data(), SOURCE_WIDTH, SOURCE_HEIGHT, 32,
                                                                     SOURCE_WIDTH * 4, SDL_PIXELFORMAT_ARGB8888);
            std::vector<std::uint32_t> bySdl = targetPixels;
            SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(bySdl.data(), TARGET_WIDTH, TARGET_HEIGHT, 32,
                                                                     TARGET_WIDTH * 4, c.targetFormat);
            ASSERT_NE(source, nullptr) << SDL_GetError();
            ASSERT_NE(target, nullptr) << SDL_GetError();
            // The casts keep the low byte: 0xC8643CFF gives red C8, green 64 and blue 3C, with FF
            // left for the alpha.
            SDL_SetSurfaceColorMod(source, static_cast<Uint8>(c.rgba >> 24), static_cast<Uint8>(c.rgba >> 16),
                                   static_cast<Uint8>(c.rgba >> 8));
            SDL_SetSurfaceAlphaMod(source, static_cast<Uint8>(c.rgba));
            SDL_SetSurfaceBlendMode(source, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetClipRect(target, &c.clip);
            SDL_Rect from{c.from.x, c.from.y, c.from.w, c.from.h};
            // SDL reads only the corner and writes the clipped rectangle back, so each blit needs
            // a new one.
            SDL_Rect to{c.toX, c.toY, 0, 0};
            SDL_BlitSurface(source, &from, target, &to);
            SDL_FreeSurface(target);
            SDL_FreeSurface(source);

            std::vector<std::uint32_t> byUs = targetPixels;
            BlitUnscaled({sourcePixels.data(), SOURCE_WIDTH * 4, SOURCE_WIDTH, SOURCE_HEIGHT}, c.from,
                         {byUs.data(), TARGET_WIDTH * 4, TARGET_WIDTH, TARGET_HEIGHT,
                          c.targetFormat == SDL_PIXELFORMAT_ARGB8888},
                         c.toX, c.toY, {c.clip.x, c.clip.y, c.clip.w, c.clip.h}, c.rgba, c.blend);
            for (std::size_t i = 0; i < byUs.size(); ++i) {
                if (byUs[i] != bySdl[i]) {
                    // One message per failed blit is enough, hence the break. The position is
                    // printed before the switch to hex and so stays decimal.
                    ADD_FAILURE() << Describe(c, kernel) << ": pixel (" << i % TARGET_WIDTH << ", " << i / TARGET_WIDTH
                                  << ") is " << std::hex << byUs[i] << ", SDL makes " << bySdl[i];
                    break;
                }
            }
        }
    }
    // The || stops at the first kernel accepted: AVX2 if the processor has it, else SSE2.
    UseBlitKernel(BlitKernel::Avx2) || UseBlitKernel(BlitKernel::Sse2);
#if defined(__x86_64__)
    EXPECT_GE(kernels, 2) << "every x86-64 processor has SSE2";
#endif
}

}  // namespace
