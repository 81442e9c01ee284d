#pragma once

#include <cstdint>

namespace zarnavo::platform::sdl {

// The blits the software renderer makes most, unscaled copies of ARGB8888 pixels into a 32-bit
// frame (ARGB8888, or XRGB8888 as a window's framebuffer has it), with a colour and alpha modulation
// and either no blending or alpha blending, made four or eight pixels at a time. Every pixel comes
// out exactly as SDL's own blitters make it: the same roundings, the same special cases, the same
// byte left in the unused top of an XRGB8888 pixel; the renderer uses them in place of SDL's
// per-pixel loops when it paints a frame.

// Pixels in memory: rows `pitch` bytes apart.
struct BlitSource {
    const std::uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};
struct BlitTarget {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;  // ARGB8888; else XRGB8888
};
struct BlitRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Copies the `from` rectangle of the source to the target with its top-left corner at (toX, toY),
// cut to the source, the target and `clip` as SDL cuts a blit. `rgba` is the colour modulation in
// its top three bytes and the alpha modulation in its lowest; `blend` blends with the source's alpha
// (SDL's blend mode BLEND), else the pixels replace the target's (NONE).
void BlitUnscaled(const BlitSource& source, BlitRect from, const BlitTarget& target, int toX, int toY, BlitRect clip,
                  std::uint32_t rgba, bool blend);

// The vector units the blits may use; the best the processor has is chosen when first needed.
enum class BlitKernel { Scalar, Sse2, Avx2 };
BlitKernel ActiveBlitKernel();
// Whether the processor (and the build) can run a kernel.
bool HasBlitKernel(BlitKernel kernel);
// Makes the blits use `kernel` (tests compare each with SDL); false, changing nothing, when the
// processor cannot run it.
bool UseBlitKernel(BlitKernel kernel);
const char* BlitKernelName(BlitKernel kernel);

}  // namespace zarnavo::platform::sdl
