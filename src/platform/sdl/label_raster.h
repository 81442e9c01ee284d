#pragma once

#include "platform/geometry.h"
#include "platform/sdl/handles.h"
#include "platform/ui_parts.h"

namespace zarnavo::platform::sdl {

class DesktopResources;

// A label's text laid out in its box and drawn white on a transparent canvas, with where the canvas
// goes: the label textures upload it, the layout check reads its ink.
struct LabelRaster {
    sdl::SurfacePtr canvas;  // ARGB8888; null for a label with nothing to show
    float stretch = 1.0f;    // raster pixels per canvas pixel: above 1 when the text was too large
    float offsetX = 0.0f;    // the canvas's top-left corner from the box's top-left corner, raster pixels
    float offsetY = 0.0f;
    int fontSize = 0;  // the font size chosen (design units)
    int lines = 0;
    bool isNarrow = false;  // set in the font's narrow face
};

// Lays the label's text out in `font` (or its narrow face, see below) in a box of `box` design units
// at `rasterScale` pixels a unit, and draws it. The canvas is at most `maxWidth` x `maxHeight` pixels
// (at least 256 a side): a text larger than that is laid out at a coarser scale and stretched when
// drawn. With best fit the size is the largest up to the label's that fits the box; where the font
// has a narrow face (DesktopResources::NarrowFont) the label takes it when that fits where the font
// does not, at a larger size or on fewer lines, so that a text the font sets comfortably keeps its
// look. An empty canvas when there is nothing to draw.
LabelRaster RasterizeLabel(DesktopResources& resources, const Font& font, const Label& label, Vec2 box,
                           float rasterScale, int maxWidth, int maxHeight);

}  // namespace zarnavo::platform::sdl
