#include "platform/sdl/label_raster.h"

#include "platform/sdl/resources.h"
#include "platform/sdl/text_layout.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace zarnavo::platform::sdl {

namespace {

// However small the output, a label's canvas may be this large.
constexpr int MIN_CANVAS_SIDE = 256;

// Measures with SDL_ttf at one pixel size. The resources keep one face per style of a font, set to
// the size last asked for, so the face is asked for before each use; the italic face is opened
// only when a label uses it, and the upright one stands in when it cannot be.
class TtfMeasure final : public TextMeasure {
public:
    TtfMeasure(DesktopResources& resources, const Font& font, int pixelSize)
        : _resources(resources),
          _font(font),
          _pixelSize(pixelSize),
          _isUsable(resources.FontAt(font, pixelSize, false) != nullptr)
    {}

    bool IsUsable() const { return _isUsable; }
    int PixelSize() const { return _pixelSize; }

    TTF_Font* Face(bool italic)
    {
        if (italic) {
            if (TTF_Font* face = _resources.FontAt(_font, _pixelSize, true)) return face;
        }
        return _resources.FontAt(_font, _pixelSize, false);
    }

    // Shaping a piece costs far more than looking it up: the layout measures the same pieces again
    // for the size it chose and for drawing, so each width is kept.
    int Width(std::string_view text, bool italic) override
    {
        auto& widths = _widths[italic ? 1 : 0];
        if (const auto known = widths.find(text); known != widths.end()) return known->second;
        TTF_Font* face = Face(italic);
        if (face == nullptr || text.empty()) return 0;
        _buffer.assign(text);
        int width = 0;
        if (TTF_SizeUTF8(face, _buffer.c_str(), &width, nullptr) != 0) width = 0;
        widths.emplace(_buffer, width);
        return width;
    }

    int LineSkip() override
    {
        TTF_Font* face = Face(false);
        return face != nullptr ? TTF_FontLineSkip(face) : 0;
    }
    int Height()
    {
        TTF_Font* face = Face(false);
        return face != nullptr ? TTF_FontHeight(face) : 0;
    }

private:
    DesktopResources& _resources;
    const Font& _font;
    int _pixelSize;
    bool _isUsable;
    std::string _buffer;
    std::map<std::string, int, std::less<>> _widths[2];  // upright and italic
};

// The measures of one face at the sizes a layout asks for, at one raster scale.
class FaceMeasures {
public:
    FaceMeasures(DesktopResources& resources, const Font& font, float scale)
        : _resources(resources), _font(font), _scale(scale)
    {}

    TtfMeasure& At(int fontSize)
    {
        const int pixels = std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * _scale)));
        return _measures.try_emplace(fontSize, _resources, _font, pixels).first->second;
    }

private:
    DesktopResources& _resources;
    const Font& _font;
    float _scale;
    std::map<int, TtfMeasure> _measures;
};

// The size a face sets a text at in a box (pixels), whether it fits there, and on how many lines.
struct Fit {
    int size = 0;
    bool fits = false;
    std::size_t lines = 0;
};

Fit FitIn(FaceMeasures& measures, const StyledText& text, const Label& label, int boxWidth, int boxHeight)
{
    const int maxSize = std::max(1, label.fontSize);
    const float spacing = label.lineSpacing > 0.0f ? label.lineSpacing : 1.0f;
    const auto measureAt = [&](int size) -> TextMeasure& { return measures.At(size); };
    Fit fit;
    fit.size = label.bestFit ? BestFitSize(text, boxWidth, boxHeight, std::max(1, label.minFontSize), maxSize,
                                           label.lineSpacing, measureAt)
                             : maxSize;
    TtfMeasure& measure = measures.At(fit.size);
    if (!measure.IsUsable()) return fit;
    const TextLines lines = WrapText(text, boxWidth, measure);
    fit.lines = lines.lines.size();
    fit.fits = !lines.overflows && lines.width <= boxWidth &&
               BlockHeight(lines.lines.size(), measure.LineSkip(), spacing) <= boxHeight;
    return fit;
}

// 0 for left or upper, 1 for centre or middle, 2 for right or lower.
int Column(TextAnchor anchor)
{
    return static_cast<int>(anchor) % 3;
}
int Row(TextAnchor anchor)
{
    return static_cast<int>(anchor) / 3;
}

float Align(int slot, int space)
{
    return slot == 0 ? 0.0f : slot == 1 ? static_cast<float>(space) * 0.5f : static_cast<float>(space);
}

int BoxPixels(float units, float scale)
{
    return std::max(1, static_cast<int>(std::lround(units * scale)));
}

}  // namespace

LabelRaster RasterizeLabel(DesktopResources& resources, const Font& font, const Label& label, Vec2 box,
                           float rasterScale, int maxWidth, int maxHeight)
{
    LabelRaster raster;
    const StyledText styled = ParseItalics(label.text);
    if (styled.plain.empty() || rasterScale <= 0.0f) return raster;
    maxWidth = std::max(MIN_CANVAS_SIDE, maxWidth);
    maxHeight = std::max(MIN_CANVAS_SIDE, maxHeight);
    const int maxSize = std::max(1, label.fontSize);
    bool hasItalic = false;
    for (const auto& span : styled.spans) hasItalic = hasItalic || span.italic;

    // Laid out at the raster scale, unless the text would not fit a canvas of the largest size:
    // then at a scale that makes it fit (no glyph is ever made taller than the canvas may be).
    float r = std::min(rasterScale, static_cast<float>(maxHeight) / static_cast<float>(maxSize));

    // The face: the font's own unless its narrow face sets the text better at this scale.
    const Font* face = &font;
    if (const Font* narrow = resources.NarrowFont(font)) {
        FaceMeasures regularMeasures(resources, font, r);
        FaceMeasures narrowMeasures(resources, *narrow, r);
        const int boxWidth = BoxPixels(box.x, r);
        const int boxHeight = BoxPixels(box.y, r);
        const Fit regular = FitIn(regularMeasures, styled, label, boxWidth, boxHeight);
        const Fit slim = FitIn(narrowMeasures, styled, label, boxWidth, boxHeight);
        if (slim.fits && (!regular.fits || slim.size > regular.size || slim.lines < regular.lines)) {
            face = narrow;
            raster.isNarrow = true;
        }
    }

    int boxWidth = 0;
    int boxHeight = 0;
    int size = maxSize;
    TextLines lines;
    int lineSkip = 0;
    int blockHeight = 0;
    int width = 0;
    const float spacing = label.lineSpacing > 0.0f ? label.lineSpacing : 1.0f;
    std::optional<FaceMeasures> measures;
    for (int attempt = 0;; ++attempt) {
        measures.emplace(resources, *face, r);
        boxWidth = BoxPixels(box.x, r);
        boxHeight = BoxPixels(box.y, r);
        const auto measureAt = [&](int fontSize) -> TextMeasure& { return measures->At(fontSize); };
        size = label.bestFit ? BestFitSize(styled, boxWidth, boxHeight, std::max(1, label.minFontSize), maxSize,
                                           label.lineSpacing, measureAt)
                             : maxSize;
        TtfMeasure& measure = measures->At(size);
        if (!measure.IsUsable()) return raster;
        lines = WrapText(styled, boxWidth, measure);
        lineSkip = measure.LineSkip();
        blockHeight = std::max(BlockHeight(lines.lines.size(), lineSkip, spacing), measure.Height());
        // Slanted glyphs reach past their advance; leave them room on the right.
        const int pad = hasItalic ? measure.PixelSize() / 3 + 1 : 2;
        width = std::max(1, lines.width + pad);
        if ((width <= maxWidth && blockHeight <= maxHeight) || attempt == 3) break;
        const float shrink = std::min(static_cast<float>(maxWidth) / static_cast<float>(width),
                                      static_cast<float>(maxHeight) / static_cast<float>(blockHeight));
        r *= shrink * 0.95f;
    }
    if (width > maxWidth || blockHeight > maxHeight) return raster;
    TtfMeasure& measure = measures->At(size);

    sdl::SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, width, blockHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    if (canvas == nullptr) return raster;
    SDL_FillRect(canvas.get(), nullptr, 0);
    const SDL_Color white{255, 255, 255, 255};
    std::string piece;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        const auto& line = lines.lines[i];
        const int top = static_cast<int>(std::lround(static_cast<double>(i) * lineSkip * spacing));
        float x = Align(Column(label.anchor), lines.width - line.width);
        for (const auto& span : styled.spans) {
            const std::size_t from = std::max(span.begin, line.begin);
            const std::size_t to = std::min(span.end, line.end);
            if (from >= to) continue;
            piece.assign(styled.plain, from, to - from);
            if (const sdl::SurfacePtr glyphs{TTF_RenderUTF8_Blended(measure.Face(span.italic), piece.c_str(), white)}) {
                SDL_SetSurfaceBlendMode(glyphs.get(), SDL_BLENDMODE_BLEND);
                SDL_Rect at{static_cast<int>(std::lround(x)), top, glyphs->w, glyphs->h};
                SDL_BlitSurface(glyphs.get(), nullptr, canvas.get(), &at);
            }
            x += static_cast<float>(measure.Width(piece, span.italic));
        }
    }
    // Blending onto the transparent canvas darkened the soft edges; the glyphs are white throughout.
    for (int y = 0; y < canvas->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * canvas->pitch);
        for (int x = 0; x < canvas->w; ++x) row[x] |= 0x00FFFFFFu;
    }
    raster.canvas = std::move(canvas);
    raster.stretch = rasterScale / r;
    raster.offsetX = Align(Column(label.anchor), boxWidth - lines.width) * raster.stretch;
    raster.offsetY = Align(Row(label.anchor), boxHeight - blockHeight) * raster.stretch;
    raster.fontSize = size;
    raster.lines = static_cast<int>(lines.lines.size());
    return raster;
}

}  // namespace zarnavo::platform::sdl
