/*
 * Draws labels as white glyphs into textures and keeps each texture until the label, its box or
 * the output limits change. Get is the way in: it compares the inputs with those stored for the
 * label and calls Render only when they differ. Render chooses a size and scale, wraps the text
 * with widths from TtfMeasure, draws it to a surface and uploads that. Sweep frees the textures of
 * labels no longer asked for, so Get and Sweep must be given frame numbers from the same count.
 */
#include "platform/desktop/label_textures.h"

#include "platform/desktop/texture_pixels.h"

#include "platform/desktop/desktop_resources.h"
#include "platform/desktop/text_layout.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>

namespace zarnavo::platform::desktop {

namespace {

// Frames a label's texture is kept after it was last drawn (a label switched off briefly keeps it).
constexpr std::uint64_t KEEP_FRAMES = 30;
// However small the output, a label's texture may be this large.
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
        // The map's transparent comparison lets a string_view be looked up without building a
        // string.
        if (const auto known = widths.find(text); known != widths.end()) return known->second;
        TTF_Font* face = Face(italic);
        if (face == nullptr || text.empty()) return 0;
        // SDL_ttf needs a terminated string, and the view may be a slice of a longer text. The
        // buffer is a member so that its memory is reused.
        _buffer.assign(text);
        int width = 0;
        // A failed measurement counts as zero width and is kept like any other.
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

// 0 for left or upper, 1 for centre or middle, 2 for right or lower.
int Column(TextAnchor anchor)
{
    // Relies on the anchors being numbered row by row, three to a row: value 5 gives column 2 here
    // and row 1 below, which is right and middle.
    return static_cast<int>(anchor) % 3;
}
int Row(TextAnchor anchor)
{
    return static_cast<int>(anchor) / 3;
}

float Align(int slot, int space)
{
    // The space is negative when the text is larger than its box; a centred text then sticks out
    // equally on both sides.
    return slot == 0 ? 0.0f : slot == 1 ? static_cast<float>(space) * 0.5f : static_cast<float>(space);
}

int PixelSizeOf(int fontSize, float rasterScale)
{
    // Size 24 at scale 1.5 gives 36 pixels; the floor of 1 keeps tiny scales from asking for size
    // 0.
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * rasterScale)));
}

}  // namespace

LabelTextures::LabelTextures(SDL_Renderer* renderer, DesktopResources& resources)
    : _renderer(renderer), _resources(resources)
{}

LabelTextures::~LabelTextures()
{
    // SDL frees a renderer's textures along with it, so this object must be destroyed before the
    // renderer.
    for (auto& [label, entry] : _entries) {
        if (entry.shown.texture != nullptr) SDL_DestroyTexture(entry.shown.texture);
    }
}

bool LabelTextures::Matches(const Entry& entry, const Label& label, Vec2 box, float rasterScale, int maxWidth,
                            int maxHeight) const
{
    // Everything Render reads from the label or the entry must be compared here and copied in Get,
    // or a change would leave an old texture on the screen. The floats are compared exactly, so
    // the slightest change of scale draws anew.
    return entry.fontId == (label.font != nullptr ? label.font->id : -1) && entry.fontSize == label.fontSize &&
           entry.minFontSize == label.minFontSize && entry.bestFit == label.bestFit && entry.anchor == label.anchor &&
           entry.lineSpacing == label.lineSpacing && entry.box == box && entry.rasterScale == rasterScale &&
           entry.maxWidth == maxWidth && entry.maxHeight == maxHeight && entry.text == label.text;
}

const LabelTextures::Shown& LabelTextures::Get(const Label& label, Vec2 box, float rasterScale, int maxWidth,
                                               int maxHeight, std::uint64_t frame, bool& rendered)
{
    // The key is the label's address. If another label later occupies the same address, the
    // comparison of contents below notices it.
    auto [it, isNew] = _entries.try_emplace(&label);
    Entry& entry = it->second;
    entry.lastFrame = frame;
    rendered = isNew || !Matches(entry, label, box, rasterScale, maxWidth, maxHeight);
    // The inputs are stored before drawing, so a label that could not be drawn is not tried again
    // on each frame, only when one of them changes.
    if (rendered) {
        entry.text = label.text;
        entry.fontId = label.font != nullptr ? label.font->id : -1;
        entry.fontSize = label.fontSize;
        entry.minFontSize = label.minFontSize;
        entry.bestFit = label.bestFit;
        entry.anchor = label.anchor;
        entry.lineSpacing = label.lineSpacing;
        entry.box = box;
        entry.rasterScale = rasterScale;
        entry.maxWidth = maxWidth;
        entry.maxHeight = maxHeight;
        Render(entry, label);
    }
    return entry.shown;
}

void LabelTextures::Sweep(std::uint64_t frame)
{
    // After a sweep at frame 30 the next comes at 60 or later. A label last drawn at frame 10
    // survives the first (40 is not below 30) and goes at the second, so a texture can outlive
    // KEEP_FRAMES by some time.
    if (frame < _lastSweep + KEEP_FRAMES) return;
    _lastSweep = frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.lastFrame + KEEP_FRAMES < frame) {
            if (it->second.shown.texture != nullptr) SDL_DestroyTexture(it->second.shown.texture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

void LabelTextures::Render(Entry& entry, const Label& label)
{
    Shown& shown = entry.shown;
    // Resets the measurements along with the texture, so the caller sees an empty result and not
    // the previous text's.
    const auto clear = [&] {
        if (shown.texture != nullptr) SDL_DestroyTexture(shown.texture);
        shown = Shown{};
    };
    const StyledText styled = ParseItalics(label.text);
    // The scale is checked here because the stretch computed at the end depends on it.
    if (label.font == nullptr || styled.plain.empty() || entry.rasterScale <= 0.0f) {
        clear();
        return;
    }
    const int maxWidth = std::max(MIN_CANVAS_SIDE, entry.maxWidth);
    const int maxHeight = std::max(MIN_CANVAS_SIDE, entry.maxHeight);
    const int maxSize = std::max(1, label.fontSize);
    bool hasItalic = false;
    for (const auto& span : styled.spans) hasItalic = hasItalic || span.italic;

    // Laid out at the raster scale, unless the text would not fit a texture of the largest size:
    // then at a scale that makes it fit (no glyph is ever made taller than the texture may be).
    float r = std::min(entry.rasterScale, static_cast<float>(maxHeight) / static_cast<float>(maxSize));
    std::map<int, TtfMeasure> measures;
    int boxWidth = 0;
    int boxHeight = 0;
    int size = maxSize;
    TextLines lines;
    int lineSkip = 0;
    int blockHeight = 0;
    int width = 0;
    for (int attempt = 0;; ++attempt) {
        // Pixel sizes depend on r, so measures from the previous attempt no longer apply.
        measures.clear();
        boxWidth = std::max(1, static_cast<int>(std::lround(entry.box.x * r)));
        boxHeight = std::max(1, static_cast<int>(std::lround(entry.box.y * r)));
        const auto measureAt = [&](int fontSize) -> TtfMeasure& {
            // Creates one measure per font size and attempt. A std::map leaves references to its
            // elements valid while others are added, so a measure handed out earlier can still be
            // used.
            return measures.try_emplace(fontSize, _resources, *label.font, PixelSizeOf(fontSize, r)).first->second;
        };
        size = label.bestFit ? BestFitSize(styled, boxWidth, boxHeight, std::max(1, label.minFontSize), maxSize,
                                           label.lineSpacing, measureAt)
                             : maxSize;
        TtfMeasure& measure = measureAt(size);
        if (!measure.IsUsable()) {
            clear();
            return;
        }
        lines = WrapText(styled, boxWidth, measure);
        lineSkip = measure.LineSkip();
        const float spacing = label.lineSpacing > 0.0f ? label.lineSpacing : 1.0f;
        // Never less than the font's own height, so that tight line spacing cannot cut the glyphs
        // of a single line.
        blockHeight = std::max(BlockHeight(lines.lines.size(), lineSkip, spacing), measure.Height());
        // Slanted glyphs reach past their advance; leave them room on the right.
        const int pad = hasItalic ? measure.PixelSize() / 3 + 1 : 2;
        // At pixel size 30 italics get 11 extra pixels, upright text 2.
        width = std::max(1, lines.width + pad);
        // At most four attempts are made; the check after the loop drops a text that is still too
        // large.
        if ((width <= maxWidth && blockHeight <= maxHeight) || attempt == 3) break;
        const float shrink = std::min(static_cast<float>(maxWidth) / static_cast<float>(width),
                                      static_cast<float>(maxHeight) / static_cast<float>(blockHeight));
        // A width of 4000 against a limit of 2048 shrinks r by 0.512 * 0.95. The margin is there
        // because font sizes round to whole pixels and wrapping may change, so the result does not
        // shrink exactly in proportion.
        r *= shrink * 0.95f;
    }
    if (width > maxWidth || blockHeight > maxHeight) {
        clear();
        return;
    }
    // The map still holds the measures of the attempt that ended the loop, so this size is in it.
    TtfMeasure& measure = measures.at(size);
    const float spacing = label.lineSpacing > 0.0f ? label.lineSpacing : 1.0f;

    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, width, blockHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (canvas == nullptr) {
        clear();
        return;
    }
    SDL_FillRect(canvas, nullptr, 0);
    const SDL_Color white{255, 255, 255, 255};
    std::string piece;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        const auto& line = lines.lines[i];
        // Each top is rounded from the full product, so errors do not add up: skip 25 at spacing
        // 1.1 gives 0, 28 and 55, where repeated steps of 28 would reach 56.
        const int top = static_cast<int>(std::lround(static_cast<double>(i) * lineSkip * spacing));
        // Lines are aligned within the widest line; the offsets below place the whole block in the
        // box.
        float x = Align(Column(label.anchor), lines.width - line.width);
        for (const auto& span : styled.spans) {
            const std::size_t from = std::max(span.begin, line.begin);
            const std::size_t to = std::min(span.end, line.end);
            if (from >= to) continue;
            piece.assign(styled.plain, from, to - from);
            // The face is requested for each piece because measuring or drawing elsewhere may have
            // set it to another size.
            if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(measure.Face(span.italic), piece.c_str(), white)) {
                SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
                SDL_Rect at{static_cast<int>(std::lround(x)), top, glyphs->w, glyphs->h};
                SDL_BlitSurface(glyphs, nullptr, canvas, &at);
                SDL_FreeSurface(glyphs);
            }
            // Advances by the measured width, not the surface's, so that drawing agrees with the
            // layout. It happens even when a piece could not be rendered, which keeps the
            // following ones in place.
            x += static_cast<float>(measure.Width(piece, span.italic));
        }
    }
    // Blending onto the transparent canvas darkened the soft edges; the glyphs are white throughout.
    for (int y = 0; y < canvas->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * canvas->pitch);
        // The alpha in the top byte carries the shape and is left alone: 0x80808080 becomes
        // 0x80FFFFFF.
        for (int x = 0; x < canvas->w; ++x) row[x] |= 0x00FFFFFFu;
    }

    // An SDL texture cannot be resized, so it is replaced when the size differs and otherwise
    // refilled.
    if (shown.texture != nullptr && (shown.width != canvas->w || shown.height != canvas->h)) {
        SDL_DestroyTexture(shown.texture);
        shown.texture = nullptr;
    }
    if (shown.texture == nullptr) {
        shown.texture = CreatePixelTexture(_renderer, canvas->w, canvas->h);
        if (shown.texture != nullptr) SDL_SetTextureBlendMode(shown.texture, SDL_BLENDMODE_BLEND);
    }
    if (shown.texture != nullptr) SDL_UpdateTexture(shown.texture, nullptr, canvas->pixels, canvas->pitch);
    shown.width = canvas->w;
    shown.height = canvas->h;
    // Output pixels per texture pixel: 1 when the text fitted at the raster scale, 2 when r had to
    // be halved.
    shown.stretch = entry.rasterScale / r;
    // The box was measured at r, so the offset is scaled back: a 100 pixel text centred in 200 at
    // stretch 2 starts at 50 * 2 = 100.
    shown.offsetX = Align(Column(label.anchor), boxWidth - lines.width) * shown.stretch;
    shown.offsetY = Align(Row(label.anchor), boxHeight - blockHeight) * shown.stretch;
    shown.fontSize = size;
    shown.lines = static_cast<int>(lines.lines.size());
    // A refilled texture keeps its pointer, so the version is what tells a new drawing from the
    // last.
    shown.version = _nextVersion++;
    SDL_FreeSurface(canvas);
}

}  // namespace zarnavo::platform::desktop
