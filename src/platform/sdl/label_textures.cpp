/*
 * Turns labels into textures on demand and reuses them from frame to frame. A request finds the
 * entry for the label's address, compares the inputs stored there with the new ones and, when they
 * differ, lays the text out through RasterizeLabel and uploads the canvas. Each request also
 * stamps the entry with its frame number, by which the periodic sweep finds textures out of use.
 */
#include "platform/sdl/label_textures.h"

#include "platform/sdl/texture_pixels.h"

#include "platform/sdl/label_raster.h"
#include "platform/sdl/resources.h"

#include <SDL.h>

#include <cmath>
#include <map>

namespace zarnavo::platform::sdl {

namespace {

// Frames a label's texture is kept after it was last drawn (a label switched off briefly keeps it).
constexpr std::uint64_t KEEP_FRAMES = 30;

}  // namespace

LabelTextures::LabelTextures(SDL_Renderer* renderer, DesktopResources& resources)
    : _renderer(renderer), _resources(resources)
{}

LabelTextures::~LabelTextures() = default;

// Floats are compared exactly, so the smallest change of box or scale makes the texture anew. A
// label without a font counts as font id -1, as Get stores it.
bool LabelTextures::Matches(const Entry& entry, const Label& label, Vec2 box, float rasterScale, int maxWidth,
                            int maxHeight) const
{
    return entry.fontId == (label.font != nullptr ? label.font->id : -1) && entry.fontSize == label.fontSize &&
           entry.minFontSize == label.minFontSize && entry.bestFit == label.bestFit && entry.anchor == label.anchor &&
           entry.lineSpacing == label.lineSpacing && entry.box == box && entry.rasterScale == rasterScale &&
           entry.maxWidth == maxWidth && entry.maxHeight == maxHeight && entry.text == label.text;
}

// The reference points into the map: it survives later insertions, but not the Sweep that erases
// its entry.
const LabelTextures::Shown& LabelTextures::Get(const Label& label, Vec2 box, float rasterScale, int maxWidth,
                                               int maxHeight, std::uint64_t frame, bool& rendered)
{
    auto [it, isNew] = _entries.try_emplace(&label);
    Entry& entry = it->second;
    entry.lastFrame = frame;
    rendered = isNew || !Matches(entry, label, box, rasterScale, maxWidth, maxHeight);
    if (rendered) {
        // Stored before Render, which reads the box, scale and limits from the entry. They stay
        // when nothing could be drawn, so such a label is not tried again until an input changes.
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
    if (frame < _lastSweep + KEEP_FRAMES) return;
    _lastSweep = frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        // A texture last used in frame 100 survives a sweep in frame 120 (130 is not below 120)
        // and goes in one in frame 150.
        if (it->second.lastFrame + KEEP_FRAMES < frame) {
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

void LabelTextures::Render(Entry& entry, const Label& label)
{
    Shown& shown = entry.shown;
    LabelRaster raster;
    if (label.font != nullptr) {
        raster = RasterizeLabel(_resources, *label.font, label, entry.box, entry.rasterScale, entry.maxWidth,
                                entry.maxHeight);
    }
    const SDL_Surface* canvas = raster.canvas.get();
    if (canvas == nullptr) {
        shown = Shown{};
        return;
    }
    // A texture of the same size is kept and only its pixels are replaced, so the version, not the
    // pointer, tells that the text changed.
    if (shown.texture != nullptr && (shown.width != canvas->w || shown.height != canvas->h)) shown.texture.reset();
    if (shown.texture == nullptr) {
        shown.texture = CreatePixelTexture(_renderer, canvas->w, canvas->h);
        if (shown.texture != nullptr) SDL_SetTextureBlendMode(shown.texture.get(), SDL_BLENDMODE_BLEND);
    }
    if (shown.texture != nullptr) SDL_UpdateTexture(shown.texture.get(), nullptr, canvas->pixels, canvas->pitch);
    shown.width = canvas->w;
    shown.height = canvas->h;
    shown.stretch = raster.stretch;
    shown.offsetX = raster.offsetX;
    shown.offsetY = raster.offsetY;
    shown.fontSize = raster.fontSize;
    shown.lines = raster.lines;
    shown.version = _nextVersion++;
}

}  // namespace zarnavo::platform::sdl
