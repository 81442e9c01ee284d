#pragma once

#include "platform/geometry.h"
#include "platform/sdl/handles.h"
#include "platform/ui_parts.h"

#include <cstdint>
#include <string>
#include <unordered_map>

struct SDL_Renderer;

namespace zarnavo::platform::sdl {

class DesktopResources;

// The texts of the labels as textures, one per label, kept while the label is drawn and made anew
// only when its text, font, sizes, anchor, spacing, box or scale change. The text is drawn white and
// tinted when drawn, so a change of colour costs nothing.
class LabelTextures {
public:
    struct Shown {
        sdl::TexturePtr texture;  // null for a label with nothing to show
        int width = 0;            // the texture's size in its own pixels
        int height = 0;
        float stretch = 1.0f;  // raster pixels per texture pixel: above 1 when the text was too large
        float offsetX = 0.0f;  // its top-left corner from the box's top-left corner, raster pixels
        float offsetY = 0.0f;
        int fontSize = 0;  // the font size chosen (design units)
        int lines = 0;
        std::uint32_t version = 0;  // changes whenever the texture's pixels do
    };

    LabelTextures(SDL_Renderer* renderer, DesktopResources& resources);
    ~LabelTextures();
    LabelTextures(const LabelTextures&) = delete;
    LabelTextures& operator=(const LabelTextures&) = delete;

    // The label's text laid out in a box of its node's size at `rasterScale` pixels per design unit.
    // The texture is at most `maxWidth` x `maxHeight` pixels (the output's size): a text larger than
    // that is laid out at a coarser scale and stretched when drawn. `rendered` tells whether the
    // texture was made anew.
    const Shown& Get(const Label& label, Vec2 box, float rasterScale, int maxWidth, int maxHeight, std::uint64_t frame,
                     bool& rendered);
    // Frees the textures of labels not drawn in the last few frames; the renderer calls it each frame.
    void Sweep(std::uint64_t frame);
    std::size_t Size() const { return _entries.size(); }

private:
    struct Entry {
        std::string text;
        int fontId = -1;
        int fontSize = 0;
        int minFontSize = 0;
        bool bestFit = false;
        TextAnchor anchor = TextAnchor::UpperLeft;
        float lineSpacing = 1.0f;
        Vec2 box;
        float rasterScale = 0.0f;
        int maxWidth = 0;
        int maxHeight = 0;
        std::uint64_t lastFrame = 0;
        Shown shown;
    };

    bool Matches(const Entry& entry, const Label& label, Vec2 box, float rasterScale, int maxWidth,
                 int maxHeight) const;
    void Render(Entry& entry, const Label& label);

    SDL_Renderer* _renderer;
    DesktopResources& _resources;
    std::unordered_map<const Label*, Entry> _entries;
    std::uint64_t _lastSweep = 0;
    std::uint32_t _nextVersion = 1;
};

}  // namespace zarnavo::platform::sdl
