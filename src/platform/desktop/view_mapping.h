#pragma once

#include "platform/geometry.h"

#include <algorithm>

namespace zarnavo::platform::desktop {

// How design units map to the pixels of an output (the window, its renderer, a screenshot): the view,
// a rectangle of design units centred on the root's origin, is fitted into the output, centred and
// keeping its proportions. Pixels count from the output's top-left corner, y down; design units from
// the root's centre, y up.
struct ViewMapping {
    float scale = 1.0f;    // pixels per design unit
    float centreX = 0.0f;  // the pixel under the root's origin
    float centreY = 0.0f;

    static ViewMapping Fit(float outputWidth, float outputHeight, Vec2 view)
    {
        ViewMapping mapping;
        if (view.x > 0.0f && view.y > 0.0f && outputWidth > 0.0f && outputHeight > 0.0f) {
            mapping.scale = std::min(outputWidth / view.x, outputHeight / view.y);
        }
        mapping.centreX = outputWidth * 0.5f;
        mapping.centreY = outputHeight * 0.5f;
        return mapping;
    }

    float PixelX(float x) const { return centreX + x * scale; }
    float PixelY(float y) const { return centreY - y * scale; }
    Vec2 ToDesign(float pixelX, float pixelY) const { return {(pixelX - centreX) / scale, (centreY - pixelY) / scale}; }
};

}  // namespace zarnavo::platform::desktop
