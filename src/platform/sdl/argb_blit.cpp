/*
 * Copies a rectangle of 32-bit ARGB pixels onto a target without scaling, optionally tinted and
 * alpha-blended. BlitUnscaled clips the rectangle, then hands it row by row to one of four
 * operations: copy, blend, tint, or tint and blend. The last three go through small dispatchers
 * that pick scalar, SSE2 or AVX2 code by the kernel BlitUnscaled read at the start. That choice is
 * the one piece of shared state, an atomic that starts at the best kernel for the processor and
 * that UseBlitKernel can change. The SSE2 rows work four pixels at a time and leave the last zero
 * to three to the scalar rows.
 */
#include "platform/sdl/argb_blit.h"

#include "platform/sdl/argb_pixels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(ZARNAVO_X86_BLITS)
#include <immintrin.h>
#endif

namespace zarnavo::platform::sdl {

namespace {

// No blending, no modulation: ARGB8888 onto ARGB8888 is a copy; onto XRGB8888 SDL masks the alpha
// away.
void CopyRow(const std::uint32_t* source, std::uint32_t* target, int count, bool hasAlpha)
{
    if (hasAlpha) {
        // memcpy requires that the two rows do not overlap.
        std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        return;
    }
    int i = 0;
#if defined(ZARNAVO_X86_BLITS)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_and_si128(s, colour));
    }
#endif
    // Finishes the zero to three pixels the vector loop left, or does the whole row where that
    // loop is not compiled in.
    for (; i < count; ++i) target[i] = source[i] & 0x00FFFFFFu;
}

#if defined(ZARNAVO_X86_BLITS)

// x / 255 rounded down, exactly, for every x up to 255 * 255 (and beyond, up to 65534), in 16-bit
// lanes: (x + 1 + (x >> 8)) >> 8.
inline __m128i Div255x8(__m128i x)
{
    // The products passed in peak at 255 * 255 = 65025, where the sum is 65025 + 1 + 254 = 65280
    // and still fits an unsigned 16-bit lane; shifted, it gives 255. Near a step, 254 gives 255 >>
    // 8 = 0 and 255 gives 256 >> 8 = 1.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two pixels of PixelAlpha, widened to 16-bit lanes (B, G, R, A, B, G, R, A), before the clear and
// opaque pixels are picked out.
inline __m128i PixelAlphaX2(__m128i s, __m128i d, __m128i alphaLanes)
{
    // Selector 0xFF copies lane 3, the alpha, over all four lanes of its half, so that one
    // multiplication weights a whole pixel.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The source's alpha lane becomes 255 here, so the result's alpha is about a + dA * (255 - a)
    // / 255 rather than a * a.
    const __m128i full = _mm_or_si128(s, alphaLanes);
    // Shifting by 8 divides by 256, not 255. With alpha 128, 200 over 100 gives (25600 >> 8) +
    // (12700 >> 8) = 100 + 49 = 149.
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(full, a), 8), _mm_srli_epi16(_mm_mullo_epi16(d, rest), 8));
}

// Four pixels of PixelAlpha.
inline __m128i PixelAlphaX4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    // These lanes hold the value 255, to be ORed into a widened alpha. The alphaLanes of
    // ModulateBlendRowSse2 is a mask of all ones instead, and the two cannot be exchanged.
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i low = PixelAlphaX2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), alphaLanes);
    const __m128i high = PixelAlphaX2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), alphaLanes);
    const __m128i blended = _mm_packus_epi16(low, high);
    const __m128i alpha = _mm_srli_epi32(s, 24);
    // The division by 256 loses one at both ends: an opaque 200 would come out as 51000 >> 8 =
    // 199, and a target of 100 under a clear pixel as 99. The two masks put the exact source or
    // target pixel back.
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xFF));
    __m128i out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, blended));
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    return out;
}

void PixelAlphaRowSse2(const std::uint32_t* source, std::uint32_t* target, int count)
{
    int i = 0;
    // Serves both as the mask that isolates the alpha byte and as the value that byte has when a
    // pixel is opaque.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // Runs of clear pixels leave the target as it is, runs of opaque ones replace it: most of a
        // sprite is one or the other.
        const __m128i alpha = _mm_and_si128(s, opaque);
        // movemask gives one bit per byte, so 0xFFFF means that all four pixels passed the
        // comparison. A mixed group falls through to PixelAlphaX4.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), PixelAlphaX4(s, d));
    }
    PixelAlphaRowScalar(source + i, target + i, count - i);
}

// The lanes of two pixels widened to 16 bits hold B, G, R, A, B, G, R, A.
inline __m128i Lanes(const Modulation& m)
{
    const auto r = static_cast<short>(m.r);
    const auto g = static_cast<short>(m.g);
    const auto b = static_cast<short>(m.b);
    const auto a = static_cast<short>(m.a);
    // _mm_set_epi16 takes the highest lane first, so the arguments run opposite to the lane order.
    return _mm_set_epi16(a, r, g, b, a, r, g, b);
}

// Two pixels of ModulateBlend, widened to 16-bit lanes.
inline __m128i ModulateBlendX2(__m128i s, __m128i d, __m128i modulation, __m128i alphaLanes, __m128i keep)
{
    // The tint comes first, so the alpha used below is already modulated. For an opaque source of
    // 200 with tint and tint alpha both 128, the alpha becomes 128 and the colour 25600 / 255 =
    // 100; premultiplied it is 50, and over a target of 100 the result is 50 + 12700 / 255 = 50 +
    // 49 = 99.
    s = Div255x8(_mm_mullo_epi16(s, modulation));
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    // The colour premultiplied (a whole alpha leaves it as it is); the alpha lane stays the alpha.
    const __m128i premultiplied = Div255x8(_mm_mullo_epi16(s, a));
    const __m128i over = _mm_or_si128(_mm_andnot_si128(alphaLanes, premultiplied), _mm_and_si128(alphaLanes, s));
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The sum cannot pass 255: the first term is at most a and the second at most 255 - a.
    const __m128i out = _mm_add_epi16(over, Div255x8(_mm_mullo_epi16(rest, d)));
    return _mm_and_si128(out, keep);
}

void ModulateBlendRowSse2(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                          bool hasAlpha)
{
    const __m128i modulation = Lanes(m);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // An XRGB8888 target's top byte is left zero.
    const __m128i keep = hasAlpha ? _mm_set1_epi16(-1) : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i low =
            ModulateBlendX2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), modulation, alphaLanes, keep);
        const __m128i high =
            ModulateBlendX2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), modulation, alphaLanes, keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
    ModulateBlendRowScalar(source + i, target + i, count - i, m, hasAlpha);
}

void ModulateRowSse2(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m, bool hasAlpha)
{
    const __m128i modulation = Lanes(m);
    const __m128i keep = hasAlpha ? _mm_set1_epi16(-1) : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // Tints without blending: the target is overwritten and its old pixels are not read.
        const __m128i low = _mm_and_si128(Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), modulation)), keep);
        const __m128i high = _mm_and_si128(Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), modulation)), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
    ModulateRowScalar(source + i, target + i, count - i, m, hasAlpha);
}

bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

BlitKernel BestKernel()
{
#if defined(ZARNAVO_X86_BLITS)
    return CpuHasAvx2() ? BlitKernel::Avx2 : BlitKernel::Sse2;
#else
    return BlitKernel::Scalar;
#endif
}

std::atomic<BlitKernel>& Active()
{
    // Initialised on the first call, which C++ makes thread-safe, so the processor is asked once
    // and callers do not depend on the order of static initialisation.
    static std::atomic<BlitKernel> kernel{BestKernel()};
    return kernel;
}

void PixelAlphaRow(BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count)
{
    switch (kernel) {
#if defined(ZARNAVO_X86_BLITS)
    case BlitKernel::Avx2: avx2::PixelAlphaRow(source, target, count); return;
    case BlitKernel::Sse2: PixelAlphaRowSse2(source, target, count); return;
#endif
    // Takes any value without a case above, which includes the SSE2 and AVX2 ones in a build
    // without the x86 code.
    default: PixelAlphaRowScalar(source, target, count);
    }
}

void ModulateBlendRow(BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count,
                      const Modulation& m, bool hasAlpha)
{
    switch (kernel) {
#if defined(ZARNAVO_X86_BLITS)
    case BlitKernel::Avx2:
        // Packs the modulation back into the layout BlitUnscaled takes apart: red in the top byte,
        // alpha in the lowest.
        avx2::ModulateBlendRow(source, target, count, m.r << 24 | m.g << 16 | m.b << 8 | m.a, hasAlpha);
        return;
    case BlitKernel::Sse2: ModulateBlendRowSse2(source, target, count, m, hasAlpha); return;
#endif
    default: ModulateBlendRowScalar(source, target, count, m, hasAlpha);
    }
}

void ModulateRow([[maybe_unused]] BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count,
                 const Modulation& m, bool hasAlpha)
{
#if defined(ZARNAVO_X86_BLITS)
    // The AVX2 kernel has no row of its own for this operation and shares the SSE2 one.
    if (kernel != BlitKernel::Scalar) {
        ModulateRowSse2(source, target, count, m, hasAlpha);
        return;
    }
#endif
    ModulateRowScalar(source, target, count, m, hasAlpha);
}

}  // namespace

void BlitUnscaled(const BlitSource& source, BlitRect from, const BlitTarget& target, int toX, int toY, BlitRect clip,
                  std::uint32_t rgba, bool blend)
{
    // As SDL cuts a blit: the source rectangle to the source, then the target rectangle to the
    // target's clip (itself inside the target), moving the source's corner along.
    int w = from.w;
    int h = from.h;
    int sx = from.x;
    int sy = from.y;
    if (sx < 0) {
        // sx is negative, so adding it shrinks the width and subtracting it moves the target
        // right. With from.x = -3, w = 10 and toX = 5, this leaves sx = 0, w = 7 and toX = 8.
        w += sx;
        toX -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        toY -= sy;
        sy = 0;
    }
    // Must follow the left and top cuts, since it measures from the corrected corner. A corner
    // beyond the source makes the size negative, which the test before the drawing catches.
    w = std::min(w, source.width - sx);
    h = std::min(h, source.height - sy);
    const int cx0 = std::max(clip.x, 0);
    const int cy0 = std::max(clip.y, 0);
    const int cx1 = std::min(clip.x + clip.w, target.width);
    const int cy1 = std::min(clip.y + clip.h, target.height);
    if (toX < cx0) {
        // Raising sx by what w loses keeps the source's right edge in place, so the limit applied
        // above still holds.
        const int cut = cx0 - toX;
        w -= cut;
        sx += cut;
        toX = cx0;
    }
    if (toY < cy0) {
        const int cut = cy0 - toY;
        h -= cut;
        sy += cut;
        toY = cy0;
    }
    // Uses the corrected toX, so it has to come after the left cut.
    w = std::min(w, cx1 - toX);
    h = std::min(h, cy1 - toY);
    // The cuts may leave a size of zero or less, for an empty clip or rectangles that do not meet;
    // nothing is drawn then.
    if (w <= 0 || h <= 0) return;

    // The tint is packed as RGBA, unlike the ARGB pixels: 0xFF8040C0 means red 255, green 128,
    // blue 64, alpha 192.
    const Modulation m{rgba >> 24, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu, rgba & 0xFFu};
    // Full white with full alpha multiplies by 255 / 255 and changes nothing, so the cheaper rows
    // can be used.
    const bool modulated = rgba != 0xFFFFFFFFu;
    // Read once, so a change of kernel during the blit does not affect its remaining rows. Relaxed
    // order is enough because no other data is published through this value.
    const BlitKernel kernel = Active().load(std::memory_order_relaxed);
    const auto* sourceBytes = reinterpret_cast<const std::uint8_t*>(source.pixels);
    auto* targetBytes = reinterpret_cast<std::uint8_t*>(target.pixels);
    for (int row = 0; row < h; ++row) {
        // The pitch counts bytes, so the row is found through a byte pointer, and sx is added only
        // after the cast, in pixels.
        const auto* s =
            reinterpret_cast<const std::uint32_t*>(sourceBytes + static_cast<std::ptrdiff_t>(sy + row) * source.pitch) +
            sx;
        auto* d =
            reinterpret_cast<std::uint32_t*>(targetBytes + static_cast<std::ptrdiff_t>(toY + row) * target.pitch) + toX;
        // The two blends round differently and are not interchangeable. In the SSE2 code, white at
        // alpha 128 over white gives 127 + 126 = 253 per colour channel in PixelAlphaRow, but 128
        // + 127 = 255 in ModulateBlendRow with a white tint.
        if (blend && modulated) {
            ModulateBlendRow(kernel, s, d, w, m, target.hasAlpha);
        } else if (blend) {
            PixelAlphaRow(kernel, s, d, w);
        } else if (modulated) {
            ModulateRow(kernel, s, d, w, m, target.hasAlpha);
        } else {
            CopyRow(s, d, w, target.hasAlpha);
        }
    }
}

BlitKernel ActiveBlitKernel()
{
    return Active().load();
}

bool HasBlitKernel(BlitKernel kernel)
{
    switch (kernel) {
    case BlitKernel::Scalar: return true;
#if defined(ZARNAVO_X86_BLITS)
    case BlitKernel::Sse2: return true;
    // Being compiled in is not enough for AVX2: the processor must support it too, or its
    // instructions would fault.
    case BlitKernel::Avx2: return CpuHasAvx2();
#endif
    default: return false;
    }
}

bool UseBlitKernel(BlitKernel kernel)
{
    // A refused kernel leaves the active one as it was.
    if (!HasBlitKernel(kernel)) return false;
    Active().store(kernel);
    return true;
}

const char* BlitKernelName(BlitKernel kernel)
{
    switch (kernel) {
    case BlitKernel::Avx2: return "avx2";
    case BlitKernel::Sse2: return "sse2";
    default: return "scalar";
    }
}

}  // namespace zarnavo::platform::sdl
