/*
 * Blends rows of 32-bit pixels eight at a time with AVX2, matching the scalar row functions of
 * argb_pixels.h bit for bit. Callers in other files enter through the avx2 namespace. Each row
 * loop widens bytes to 16-bit lanes, runs the low and high groups of four pixels through an
 * arithmetic helper and packs them back to bytes. The last zero to seven pixels go to the scalar
 * row.
 */
#include "platform/sdl/argb_pixels.h"

#include <immintrin.h>

// Compiled for AVX2 as a whole (the tails of the rows too), so that no legacy SSE code runs between
// the 256-bit kernels.
namespace zarnavo::platform::sdl {

namespace {

// The kernels of argb_blit.cpp in 256-bit registers: eight pixels a step. Unpacking and packing work within each
// 128-bit half, so the halves come back in order.
inline __m256i Div255x16(__m256i x)
{
    // Equals x / 255 rounded down for a product of two bytes, and no lane overflows: 255 * 255 =
    // 65025 gives 65025 + 1 + 254 = 65280, and 65280 >> 8 is 255.
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

inline __m256i PixelAlphaX4Avx2(__m256i s, __m256i d, __m256i alphaLanes)
{
    // Copies each pixel's alpha, its fourth lane, into all four of its lanes.
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i full = _mm256_or_si256(s, alphaLanes);
    // Each product is shifted before the sum, as PixelAlpha does: s 200, d 100 and alpha 128 give
    // 100 + 49 = 149. Products reach 65025, so the shift has to be the logical one.
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(full, a), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d, rest), 8));
}

void PixelAlphaRowAvx2(const std::uint32_t* source, std::uint32_t* target, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(0xFF);
    const __m256i alphaLanes = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
    int i = 0;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i top = _mm256_and_si256(s, opaque);
        if (_mm256_testz_si256(s, opaque) != 0) continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(top, opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        const __m256i low = PixelAlphaX4Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), alphaLanes);
        const __m256i high = PixelAlphaX4Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), alphaLanes);
        const __m256i blended = _mm256_packus_epi16(low, high);
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        // The formula falls short at both ends: at alpha 255 a channel of 200 would come out as
        // 200 * 255 >> 8 = 199. So opaque pixels take s and clear ones keep d.
        const __m256i isClear = _mm256_cmpeq_epi32(alpha, zero);
        const __m256i isOpaque = _mm256_cmpeq_epi32(alpha, full);
        __m256i out = _mm256_blendv_epi8(blended, s, isOpaque);
        out = _mm256_blendv_epi8(out, d, isClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), out);
    }
    PixelAlphaRowScalar(source + i, target + i, count - i);
}

inline __m256i ModulateBlendX4(__m256i s, __m256i d, __m256i modulation, __m256i alphaLanes, __m256i keep)
{
    s = Div255x16(_mm256_mullo_epi16(s, modulation));
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    // ModulateBlend skips this step at alpha 255; no branch is needed here, since c * 255 / 255 is
    // c again.
    const __m256i premultiplied = Div255x16(_mm256_mullo_epi16(s, a));
    // The alpha lane was multiplied by itself above, so the modulated alpha is put back.
    const __m256i over = _mm256_blendv_epi8(premultiplied, s, alphaLanes);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    // The first term is at most a and the second at most 255 - a, so the sum fits a byte and the
    // later pack never saturates.
    const __m256i out = _mm256_add_epi16(over, Div255x16(_mm256_mullo_epi16(rest, d)));
    return _mm256_and_si256(out, keep);
}

void ModulateBlendRowAvx2(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                          bool hasAlpha)
{
    const auto r = static_cast<short>(m.r);
    const auto g = static_cast<short>(m.g);
    const auto b = static_cast<short>(m.b);
    const auto a = static_cast<short>(m.a);
    // Arguments run from the highest lane down, so blue lands in lane 0, where unpacking puts a
    // pixel's lowest byte.
    const __m256i modulation = _mm256_set_epi16(a, r, g, b, a, r, g, b, a, r, g, b, a, r, g, b);
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i keep =
        hasAlpha ? _mm256_set1_epi16(-1) : _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        const __m256i low =
            ModulateBlendX4(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), modulation, alphaLanes, keep);
        const __m256i high =
            ModulateBlendX4(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), modulation, alphaLanes, keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(low, high));
    }
    ModulateBlendRowScalar(source + i, target + i, count - i, m, hasAlpha);
}

}  // namespace

namespace avx2 {

void PixelAlphaRow(const std::uint32_t* source, std::uint32_t* target, int count)
{
    PixelAlphaRowAvx2(source, target, count);
}

void ModulateBlendRow(const std::uint32_t* source, std::uint32_t* target, int count, std::uint32_t rgba, bool hasAlpha)
{
    // Modulation is a distinct type in each file that includes its header, so the colour arrives
    // packed: 0xFF804020 is r 255, g 128, b 64, a 32.
    const Modulation m{rgba >> 24, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu, rgba & 0xFFu};
    ModulateBlendRowAvx2(source, target, count, m, hasAlpha);
}

}  // namespace avx2

}  // namespace zarnavo::platform::sdl
