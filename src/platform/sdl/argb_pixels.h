#pragma once

// The per-pixel arithmetic of the blits (see argb_blit.h), shared by the kernels of argb_blit.cpp
// and those of argb_blit_avx2.cpp, which is compiled for AVX2. Everything here has internal linkage,
// so that each file keeps its own copy compiled for its own instructions: one merged copy could run
// AVX2 instructions on a processor without them.

#include <cstdint>

namespace zarnavo::platform::sdl {

namespace {

// The colour and alpha modulation of a blit, a byte each.
struct Modulation {
    std::uint32_t r = 255;
    std::uint32_t g = 255;
    std::uint32_t b = 255;
    std::uint32_t a = 255;
};

// SDL's exact division by 255 of a product of two bytes.
inline std::uint32_t Div255(std::uint32_t value)
{
    return value / 255;
}

// Blending by the source's alpha without modulation, as SDL's own blender for matching RGB masks
// does it on x86: each channel is s * a / 256 + d * (255 - a) / 256, each product shifted down on
// its own, the top byte blended the same way from a source top byte of 255; a clear source pixel
// leaves the target as it is, an opaque one is copied whole.
inline std::uint32_t PixelAlpha(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t alpha = s >> 24;
    if (alpha == 0) return d;
    if (alpha == 255) return s;
    const std::uint32_t rest = 255 - alpha;
    std::uint32_t out = ((255 * alpha >> 8) + ((d >> 24) * rest >> 8)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xFFu;
        const std::uint32_t dc = (d >> shift) & 0xFFu;
        out |= ((sc * alpha >> 8) + (dc * rest >> 8)) << shift;
    }
    return out;
}

inline void PixelAlphaRowScalar(const std::uint32_t* source, std::uint32_t* target, int count)
{
    for (int i = 0; i < count; ++i) target[i] = PixelAlpha(source[i], target[i]);
}

// Modulation without blending, as SDL's generated blitters: each channel times its modulation,
// divided by 255.
inline std::uint32_t Modulate(std::uint32_t s, const Modulation& m, bool hasAlpha)
{
    const std::uint32_t r = Div255(((s >> 16) & 0xFFu) * m.r);
    const std::uint32_t g = Div255(((s >> 8) & 0xFFu) * m.g);
    const std::uint32_t b = Div255((s & 0xFFu) * m.b);
    const std::uint32_t a = hasAlpha ? Div255((s >> 24) * m.a) : 0;
    return a << 24 | r << 16 | g << 8 | b;
}

// Modulation and blending, as SDL's generated blitters: the modulated source premultiplied by its
// alpha, over the target times the rest of the alpha, every step divided by 255.
inline std::uint32_t ModulateBlend(std::uint32_t s, std::uint32_t d, const Modulation& m, bool hasAlpha)
{
    std::uint32_t r = Div255(((s >> 16) & 0xFFu) * m.r);
    std::uint32_t g = Div255(((s >> 8) & 0xFFu) * m.g);
    std::uint32_t b = Div255((s & 0xFFu) * m.b);
    const std::uint32_t a = Div255((s >> 24) * m.a);
    if (a < 255) {
        r = Div255(r * a);
        g = Div255(g * a);
        b = Div255(b * a);
    }
    const std::uint32_t rest = 255 - a;
    r += Div255(rest * ((d >> 16) & 0xFFu));
    g += Div255(rest * ((d >> 8) & 0xFFu));
    b += Div255(rest * (d & 0xFFu));
    const std::uint32_t outA = hasAlpha ? a + Div255(rest * (d >> 24)) : 0;
    return outA << 24 | r << 16 | g << 8 | b;
}

inline void ModulateRowScalar(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                              bool hasAlpha)
{
    for (int i = 0; i < count; ++i) target[i] = Modulate(source[i], m, hasAlpha);
}

inline void ModulateBlendRowScalar(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                                   bool hasAlpha)
{
    for (int i = 0; i < count; ++i) target[i] = ModulateBlend(source[i], target[i], m, hasAlpha);
}

}  // namespace

#if defined(ZARNAVO_X86_BLITS)
// The AVX2 rows, in argb_blit_avx2.cpp; called only where the processor has AVX2.
namespace avx2 {
void PixelAlphaRow(const std::uint32_t* source, std::uint32_t* target, int count);
void ModulateBlendRow(const std::uint32_t* source, std::uint32_t* target, int count, std::uint32_t rgba, bool hasAlpha);
}  // namespace avx2
#endif

}  // namespace zarnavo::platform::sdl
