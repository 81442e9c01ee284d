#pragma once

#include "platform/geometry.h"

#include <algorithm>
#include <cmath>

namespace zarnavo::platform::sdl {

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

    // Whole output pixels, [x0, x1) by [y0, y1).
    struct PixelBox {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        friend bool operator==(const PixelBox&, const PixelBox&) = default;
    };

    float PixelX(float x) const { return centreX + x * scale; }
    float PixelY(float y) const { return centreY - y * scale; }
    Vec2 ToDesign(float pixelX, float pixelY) const { return {(pixelX - centreX) / scale, (centreY - pixelY) / scale}; }

    // The pixels that show the view; what lies around them on the output are the bars.
    PixelBox ViewPixels(Vec2 view) const
    {
        const auto round = [](float value) { return static_cast<int>(std::lround(value)); };
        return {round(PixelX(-view.x * 0.5f)), round(PixelY(view.y * 0.5f)), round(PixelX(view.x * 0.5f)),
                round(PixelY(-view.y * 0.5f))};
    }
    // Whether a design point lies on the view (its edges included), not on a bar.
    static bool IsOnView(Vec2 point, Vec2 view)
    {
        return std::abs(point.x) <= view.x * 0.5f && std::abs(point.y) <= view.y * 0.5f;
    }
};

}  // namespace zarnavo::platform::sdl
