/*
 * Finds the part of a label's box that visible glyphs cover, by drawing the label to a surface and
 * scanning the alpha of its pixels. FontInk does the work and converts the outermost inked pixels
 * to design units; AssetFontInk creates its own resources on the first call and forwards to a
 * FontInk bound to them. An empty result means that nothing could be drawn or that no pixel
 * counted as ink.
 */
#include "platform/desktop/label_ink.h"

#include "platform/sdl/label_raster.h"
#include "platform/sdl/resources.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace zarnavo::platform::desktop {

namespace {

// A pixel this opaque or more is ink; fainter edges of anti-aliasing do not show against anything.
constexpr Uint32 INK_ALPHA = 32;

}  // namespace

std::optional<LabelInkBox> FontInk::Ink(const Label& label, Vec2 box, float pixelsPerUnit, int outputWidth,
                                        int outputHeight)
{
    // The scale is a divisor below, so it must be above zero.
    if (label.font == nullptr || pixelsPerUnit <= 0.0f) return std::nullopt;
    const Font* font = _resources.LoadFont(label.font->path);
    if (font == nullptr) return std::nullopt;
    const sdl::LabelRaster raster =
        sdl::RasterizeLabel(_resources, *font, label, box, pixelsPerUnit, outputWidth, outputHeight);
    const SDL_Surface* canvas = raster.canvas.get();
    if (canvas == nullptr) return std::nullopt;
    // The bounds start inverted, so the first inked pixel sets all four, and x1 stays -1 when
    // there is none.
    int x0 = canvas->w;
    int y0 = canvas->h;
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < canvas->h; ++y) {
        // The pitch is in bytes and may exceed four times the width, so rows are stepped in bytes.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(canvas->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * canvas->pitch);
        for (int x = 0; x < canvas->w; ++x) {
            if ((row[x] >> 24) < INK_ALPHA) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return std::nullopt;
    // Canvas pixels to raster pixels from the box's corner, then to design units.
    const auto units = [&](float offset, int pixel) {
        // With offset 10, pixel 5, stretch 2 and 4 pixels per unit this gives (10 + 10) / 4 = 5.
        return (offset + static_cast<float>(pixel) * raster.stretch) / pixelsPerUnit;
    };
    LabelInkBox ink;
    ink.left = units(raster.offsetX, x0);
    ink.top = units(raster.offsetY, y0);
    // x1 is the last inked pixel; its far edge is one further, so a single pixel still has a
    // width.
    ink.right = units(raster.offsetX, x1 + 1);
    ink.bottom = units(raster.offsetY, y1 + 1);
    ink.fontSize = raster.fontSize;
    ink.lines = raster.lines;
    ink.isNarrow = raster.isNarrow;
    return ink;
}

AssetFontInk::AssetFontInk(std::filesystem::path assetDir) : _assetDir(std::move(assetDir)) {}

AssetFontInk::~AssetFontInk() = default;

std::optional<LabelInkBox> AssetFontInk::Ink(const Label& label, Vec2 box, float pixelsPerUnit, int outputWidth,
                                             int outputHeight)
{
    if (_ink == nullptr) {
        _resources = std::make_unique<sdl::DesktopResources>(_assetDir);
        // The FontInk keeps a reference to the resources, so they are created first and must
        // outlive it.
        _ink = std::make_unique<FontInk>(*_resources);
    }
    return _ink->Ink(label, box, pixelsPerUnit, outputWidth, outputHeight);
}

}  // namespace zarnavo::platform::desktop
