/*
 * Copies or blends rectangles of 32-bit pixels onto a 32-bit target without scaling. BlitUnscaled
 * cuts the rectangle to the source, the target and the clip, then hands each row to one of four
 * row operations: copy, alpha blend, modulate, or modulate and blend. The rows exist as scalar
 * code and, on x86, as SSE2 and partly AVX2 code; each wide loop passes its leftover pixels to the
 * next narrower version, so the versions must agree pixel for pixel. The kernel in use is the one
 * piece of shared state: an atomic set to the best the CPU has on first use and replaced through
 * UseBlitKernel.
 */
#include "platform/desktop/argb_blit.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
// Set only where the x86 intrinsics can be used; without it the scalar rows are the whole
// implementation and BestKernel has no other choice.
#define ZARNAVO_X86_BLITS 1
#include <immintrin.h>
#endif

namespace zarnavo::platform::desktop {

namespace {

// A row of one kind of blit: `count` pixels from `source` onto `target`.
struct Modulation {
    // Factors from 0 to 255, where 255 leaves a channel unchanged (200 * 255 / 255 = 200). Lanes
    // narrows them to 16 bits and the vector products must fit 16 bits, so a value above 255 would
    // break the vector rows.
    std::uint32_t r = 255;
    std::uint32_t g = 255;
    std::uint32_t b = 255;
    std::uint32_t a = 255;
};

// SDL's exact division by 255 of a product of two bytes.
inline std::uint32_t Div255(std::uint32_t value)
{
    // Rounds down: 128 * 128 = 16384 gives 64. Div255x8 and Div255x16 have to give the same
    // quotients, or a row's tail would differ from its vector part.
    return value / 255;
}

// No blending, no modulation: ARGB8888 onto ARGB8888 is a copy; onto XRGB8888 SDL masks the alpha
// away.
void CopyRow(const std::uint32_t* source, std::uint32_t* target, int count, bool hasAlpha)
{
    // Both formats lay out the colour bytes alike, so a target with alpha takes the pixels
    // untouched.
    if (hasAlpha) {
        std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        return;
    }
    // Shared by both loops: the scalar loop goes on where the vector loop stopped, or does the
    // whole row when there is none.
    int i = 0;
#if defined(ZARNAVO_X86_BLITS)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_and_si128(s, colour));
    }
#endif
    for (; i < count; ++i) target[i] = source[i] & 0x00FFFFFFu;
}

// Blending by the source's alpha without modulation, as SDL's own blender for matching RGB masks
// does it on x86: each channel is s * a / 256 + d * (255 - a) / 256, each product shifted down on
// its own, the top byte blended the same way from a source top byte of 255; a clear source pixel
// leaves the target as it is, an opaque one is copied whole.
inline std::uint32_t PixelAlpha(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t alpha = s >> 24;
    // The two shortcuts change the result, not only the speed. The formula would turn a target
    // channel of 100 under a clear pixel into 100 * 255 >> 8 = 99, and an opaque source channel of
    // 255 into 254.
    if (alpha == 0) return d;
    if (alpha == 255) return s;
    const std::uint32_t rest = 255 - alpha;
    // With alpha 128 over a target top byte of 255 this is 127 + 126 = 253, so an opaque target
    // does not keep 255. The two shares stay below 256 together, so nothing carries out of the
    // byte.
    std::uint32_t out = ((255 * alpha >> 8) + ((d >> 24) * rest >> 8)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xFFu;
        const std::uint32_t dc = (d >> shift) & 0xFFu;
        // For alpha 128, source 200 and target 100: 25600 >> 8 = 100 plus 12700 >> 8 = 49, giving
        // 149.
        out |= ((sc * alpha >> 8) + (dc * rest >> 8)) << shift;
    }
    return out;
}

// Also finishes the last zero to three pixels of PixelAlphaRowSse2.
void PixelAlphaRowScalar(const std::uint32_t* source, std::uint32_t* target, int count)
{
    for (int i = 0; i < count; ++i) target[i] = PixelAlpha(source[i], target[i]);
}

// Modulation without blending, as SDL's generated blitters: each channel times its modulation,
// divided by 255.
inline std::uint32_t Modulate(std::uint32_t s, const Modulation& m, bool hasAlpha)
{
    // Each quotient is at most 255, so the four channels can be packed with shifts and no masking
    // afterwards.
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
    // Skipping this for a whole alpha only saves work, since r * 255 / 255 is r; the vector
    // versions multiply regardless and get the same value.
    if (a < 255) {
        r = Div255(r * a);
        g = Div255(g * a);
        b = Div255(b * a);
    }
    const std::uint32_t rest = 255 - a;
    // The premultiplied channel is at most a and the target's share at most rest, so the sum
    // cannot pass 255 or spill into the next channel. Source 200 at alpha 128 over target 100: 100
    // + 12700 / 255 = 100 + 49 = 149.
    r += Div255(rest * ((d >> 16) & 0xFFu));
    g += Div255(rest * ((d >> 8) & 0xFFu));
    b += Div255(rest * (d & 0xFFu));
    const std::uint32_t outA = hasAlpha ? a + Div255(rest * (d >> 24)) : 0;
    return outA << 24 | r << 16 | g << 8 | b;
}

void ModulateRowScalar(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                       bool hasAlpha)
{
    for (int i = 0; i < count; ++i) target[i] = Modulate(source[i], m, hasAlpha);
}

void ModulateBlendRowScalar(const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                            bool hasAlpha)
{
    for (int i = 0; i < count; ++i) target[i] = ModulateBlend(source[i], target[i], m, hasAlpha);
}

#if defined(ZARNAVO_X86_BLITS)

// x / 255 rounded down, exactly, for every x up to 255 * 255 (and beyond, up to 65534), in 16-bit
// lanes: (x + 1 + (x >> 8)) >> 8.
inline __m128i Div255x8(__m128i x)
{
    // The largest product of two bytes, 65025, gives 65025 + 1 + 254 = 65280, which still fits 16
    // bits and shifts down to 255. The shifts must be logical, because lanes above 32767 would
    // count as negative in an arithmetic one.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two pixels of PixelAlpha, widened to 16-bit lanes (B, G, R, A, B, G, R, A), before the clear and
// opaque pixels are picked out.
inline __m128i PixelAlphaX2(__m128i s, __m128i d, __m128i alphaLanes)
{
    // Copies lane 3 of each half, the pixel's alpha, over all four of its lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // Puts 255 in the source's alpha lanes for the top byte's blend. The multiplier above was
    // taken first, so it still holds the real alpha.
    const __m128i full = _mm_or_si128(s, alphaLanes);
    // Each product is shifted before the addition, as in the scalar code. For source and target
    // 255 at alpha 128 that gives 127 + 126 = 253, where shifting the sum would give 254.
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(full, a), 8), _mm_srli_epi16(_mm_mullo_epi16(d, rest), 8));
}

// Four pixels of PixelAlpha.
inline __m128i PixelAlphaX4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    // The arguments run from the highest lane down, so 255 lands in lanes 7 and 3, the two alphas.
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i low = PixelAlphaX2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), alphaLanes);
    const __m128i high = PixelAlphaX2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), alphaLanes);
    // The lanes hold at most 254 here, so the saturating pack only narrows them.
    const __m128i blended = _mm_packus_epi16(low, high);
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xFF));
    // Whole-pixel masks stand in for the scalar early returns: opaque pixels take the source,
    // clear ones the target, and the rest keep the blend.
    __m128i out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, blended));
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    return out;
}

void PixelAlphaRowSse2(const std::uint32_t* source, std::uint32_t* target, int count)
{
    int i = 0;
    // Serves both as the mask that isolates the alpha bytes and as the value they have when all
    // four pixels are opaque.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // Runs of clear pixels leave the target as it is, runs of opaque ones replace it: most of a
        // sprite is one or the other.
        const __m128i alpha = _mm_and_si128(s, opaque);
        // The mask has one bit per byte, so 0xFFFF means that all 16 bytes, hence all four pixels,
        // compared equal. Mixed groups fall through to the full blend.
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
    // The cast loses nothing for factors up to 255.
    const auto r = static_cast<short>(m.r);
    const auto g = static_cast<short>(m.g);
    const auto b = static_cast<short>(m.b);
    const auto a = static_cast<short>(m.a);
    return _mm_set_epi16(a, r, g, b, a, r, g, b);
}

// Two pixels of ModulateBlend, widened to 16-bit lanes.
inline __m128i ModulateBlendX2(__m128i s, __m128i d, __m128i modulation, __m128i alphaLanes, __m128i keep)
{
    // Modulates alpha together with the colour. It has to come before the alpha is spread below,
    // since the blend works with the modulated alpha.
    s = Div255x8(_mm_mullo_epi16(s, modulation));
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    // The colour premultiplied (a whole alpha leaves it as it is); the alpha lane stays the alpha.
    const __m128i premultiplied = Div255x8(_mm_mullo_epi16(s, a));
    // Takes the alpha lane from before premultiplying; multiplied by itself, an alpha of 128 would
    // have dropped to 64.
    const __m128i over = _mm_or_si128(_mm_andnot_si128(alphaLanes, premultiplied), _mm_and_si128(alphaLanes, s));
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // No lane passes 255, for the same reason as in ModulateBlend: the two shares are bounded by a
    // and 255 - a.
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
        // The low unpack held pixels 0 and 1 and the high one pixels 2 and 3, so packing low first
        // restores their order.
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
        // The target is not read in this loop: without blending, its old pixels do not count.
        const __m128i low = _mm_and_si128(Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), modulation)), keep);
        const __m128i high = _mm_and_si128(Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), modulation)), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
    ModulateRowScalar(source + i, target + i, count - i, m, hasAlpha);
}

// The same in 256-bit registers: eight pixels a step. Unpacking and packing work within each
// 128-bit half, so the halves come back in order.
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

// Four pixels, two in each 128-bit half. As with PixelAlphaX2, the caller must still put back the
// clear and opaque pixels.
__attribute__((target("avx2"))) inline __m256i PixelAlphaX4Avx2(__m256i s, __m256i d, __m256i alphaLanes)
{
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i full = _mm256_or_si256(s, alphaLanes);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(full, a), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d, rest), 8));
}

// The target attribute allows AVX2 instructions in this function without building the whole file
// for them. It may therefore run only on a CPU that has them; BestKernel and UseBlitKernel both
// check this before the kernel is chosen.
__attribute__((target("avx2"))) void PixelAlphaRowAvx2(const std::uint32_t* source, std::uint32_t* target, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(0xFF);
    const __m256i alphaLanes = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
    int i = 0;
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i top = _mm256_and_si256(s, opaque);
        // testz is nonzero when the two operands share no set bit, which here means that all eight
        // alphas are zero.
        if (_mm256_testz_si256(s, opaque) != 0) continue;
        // Thirty-two set bits, one per byte, read as the int -1.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(top, opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        const __m256i low = PixelAlphaX4Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), alphaLanes);
        const __m256i high = PixelAlphaX4Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), alphaLanes);
        const __m256i blended = _mm256_packus_epi16(low, high);
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i isClear = _mm256_cmpeq_epi32(alpha, zero);
        const __m256i isOpaque = _mm256_cmpeq_epi32(alpha, full);
        // blendv takes the second operand where the mask is set. No pixel is both opaque and
        // clear, so the two picks cannot conflict.
        __m256i out = _mm256_blendv_epi8(blended, s, isOpaque);
        out = _mm256_blendv_epi8(out, d, isClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), out);
    }
    // At most seven pixels are left. A row of 15 is done as 8 here, 4 in SSE2 and 3 in scalar
    // code.
    PixelAlphaRowSse2(source + i, target + i, count - i);
}

__attribute__((target("avx2"))) inline __m256i ModulateBlendX4(__m256i s, __m256i d, __m256i modulation,
                                                               __m256i alphaLanes, __m256i keep)
{
    s = Div255x16(_mm256_mullo_epi16(s, modulation));
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i premultiplied = Div255x16(_mm256_mullo_epi16(s, a));
    // The alpha lanes keep the modulated alpha and the others take the premultiplied colour, the
    // same choice that ModulateBlendX2 makes with and/or.
    const __m256i over = _mm256_blendv_epi8(premultiplied, s, alphaLanes);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i out = _mm256_add_epi16(over, Div255x16(_mm256_mullo_epi16(rest, d)));
    return _mm256_and_si256(out, keep);
}

__attribute__((target("avx2"))) void ModulateBlendRowAvx2(const std::uint32_t* source, std::uint32_t* target, int count,
                                                          const Modulation& m, bool hasAlpha)
{
    const auto r = static_cast<short>(m.r);
    const auto g = static_cast<short>(m.g);
    const auto b = static_cast<short>(m.b);
    const auto a = static_cast<short>(m.a);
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
        // low holds pixels 0, 1, 4, 5 and high holds 2, 3, 6, 7; packing within each half puts
        // them back as 0 to 7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(low, high));
    }
    ModulateBlendRowSse2(source + i, target + i, count - i, m, hasAlpha);
}

bool CpuHasAvx2()
{
    // Has to precede the query: if this runs during static initialisation, the CPU data that the
    // query reads may not be filled in yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

BlitKernel BestKernel()
{
#if defined(ZARNAVO_X86_BLITS)
    // SSE2 needs no check at run time, because its functions carry no target attribute and the
    // build itself already requires it.
    return CpuHasAvx2() ? BlitKernel::Avx2 : BlitKernel::Sse2;
#else
    return BlitKernel::Scalar;
#endif
}

std::atomic<BlitKernel>& Active()
{
    // Initialised once, on the first call from any thread, so the CPU is not probed for each blit
    // and a caller in another static initialiser finds it ready.
    static std::atomic<BlitKernel> kernel{BestKernel()};
    return kernel;
}

void PixelAlphaRow(BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count)
{
    switch (kernel) {
#if defined(ZARNAVO_X86_BLITS)
    case BlitKernel::Avx2: PixelAlphaRowAvx2(source, target, count); return;
    case BlitKernel::Sse2: PixelAlphaRowSse2(source, target, count); return;
#endif
    // Takes Scalar and, in a build without the x86 rows, any other value too.
    default: PixelAlphaRowScalar(source, target, count);
    }
}

void ModulateBlendRow(BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count,
                      const Modulation& m, bool hasAlpha)
{
    switch (kernel) {
#if defined(ZARNAVO_X86_BLITS)
    case BlitKernel::Avx2: ModulateBlendRowAvx2(source, target, count, m, hasAlpha); return;
    case BlitKernel::Sse2: ModulateBlendRowSse2(source, target, count, m, hasAlpha); return;
#endif
    default: ModulateBlendRowScalar(source, target, count, m, hasAlpha);
    }
}

void ModulateRow(BlitKernel kernel, const std::uint32_t* source, std::uint32_t* target, int count, const Modulation& m,
                 bool hasAlpha)
{
#if defined(ZARNAVO_X86_BLITS)
    // There is no AVX2 version of this row, so both vector kernels use the SSE2 one.
    if (kernel != BlitKernel::Scalar) {
        ModulateRowSse2(source, target, count, m, hasAlpha);
        return;
    }
#endif
    ModulateRowScalar(source, target, count, m, hasAlpha);
}

}  // namespace

// Pixels are ARGB words, but `rgba` carries red in its top byte and alpha in its lowest. Pitches
// count bytes, while x and y count pixels and rows. A rectangle that ends up empty draws nothing.
void BlitUnscaled(const BlitSource& source, BlitRect from, const BlitTarget& target, int toX, int toY, BlitRect clip,
                  std::uint32_t rgba, bool blend)
{
    // As SDL cuts a blit: the source rectangle to the source, then the target rectangle to the
    // target's clip (itself inside the target), moving the source's corner along.
    int w = from.w;
    int h = from.h;
    int sx = from.x;
    int sy = from.y;
    // A start left of the source drops the missing columns and moves the target along by as many:
    // x = -3, w = 10, toX = 5 become sx = 0, w = 7, toX = 8.
    if (sx < 0) {
        w += sx;
        toX -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        toY -= sy;
        sy = 0;
    }
    // A start beyond the source's edge makes this negative, which the single emptiness test
    // further down catches.
    w = std::min(w, source.width - sx);
    h = std::min(h, source.height - sy);
    // From here on the bounds are the clip cut to the target, so the row pointers stay inside the
    // target even with a clip larger than it.
    const int cx0 = std::max(clip.x, 0);
    const int cy0 = std::max(clip.y, 0);
    const int cx1 = std::min(clip.x + clip.w, target.width);
    const int cy1 = std::min(clip.y + clip.h, target.height);
    // With the clip's left edge at 20, toX = 15 and w = 10, five columns go: w = 5, sx advances by
    // 5 and toX becomes 20.
    if (toX < cx0) {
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
    w = std::min(w, cx1 - toX);
    h = std::min(h, cy1 - toY);
    // The cuts above may leave zero or less. The test has to stand before the loop because CopyRow
    // turns the count into an unsigned size.
    if (w <= 0 || h <= 0) return;

    // 0xFF8040C0 becomes r = 255, g = 128, b = 64, a = 192.
    const Modulation m{rgba >> 24, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu, rgba & 0xFFu};
    // White with full alpha changes no channel, so it takes the unmodulated rows. For blending
    // this also picks the rounding: 255 over 255 at alpha 128 gives 253 in PixelAlpha but 255 in
    // ModulateBlend.
    const bool modulated = rgba != 0xFFFFFFFFu;
    // Read once, so that a UseBlitKernel call on another thread cannot switch kernels in the
    // middle of a blit. Relaxed order is enough, as no other data is published with the value.
    const BlitKernel kernel = Active().load(std::memory_order_relaxed);
    // Rows are stepped in bytes because a pitch may include padding beyond the width.
    const auto* sourceBytes = reinterpret_cast<const std::uint8_t*>(source.pixels);
    auto* targetBytes = reinterpret_cast<std::uint8_t*>(target.pixels);
    for (int row = 0; row < h; ++row) {
        // Widening to ptrdiff_t before multiplying keeps the offset of a large image from
        // overflowing int; sx is added after the cast and so counts pixels.
        const auto* s =
            reinterpret_cast<const std::uint32_t*>(sourceBytes + static_cast<std::ptrdiff_t>(sy + row) * source.pitch) +
            sx;
        auto* d =
            reinterpret_cast<std::uint32_t*>(targetBytes + static_cast<std::ptrdiff_t>(toY + row) * target.pitch) + toX;
        if (blend && modulated) {
            ModulateBlendRow(kernel, s, d, w, m, target.hasAlpha);
        } else if (blend) {
            PixelAlphaRow(kernel, s, d, w);
        } else if (modulated) {
            // Without blending, the modulation's alpha only scales the alpha that is written; it
            // does not weaken the colour.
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
    case BlitKernel::Avx2: return CpuHasAvx2();
#endif
    // In a build without the x86 rows, Sse2 and Avx2 end up here and are refused.
    default: return false;
    }
}

bool UseBlitKernel(BlitKernel kernel)
{
    // A refused kernel leaves the current one in place. This check keeps AVX2 code from being
    // chosen on a CPU that would fault on it.
    if (!HasBlitKernel(kernel)) return false;
    Active().store(kernel);
    return true;
}

const char* BlitKernelName(BlitKernel kernel)
{
    // Names a kernel whether or not this build or CPU can run it; a value outside the known ones
    // reads as "scalar".
    switch (kernel) {
    case BlitKernel::Avx2: return "avx2";
    case BlitKernel::Sse2: return "sse2";
    default: return "scalar";
    }
}

}  // namespace zarnavo::platform::desktop
