#pragma once

#include "platform/geometry.h"

#include <optional>

namespace zarnavo::platform {

class Label;

// Where a label's text leaves ink when drawn, as the layout check asks a backend that draws text.
struct LabelInkBox {
    // Design units from the text box's top-left corner, x to the right and y down.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    int fontSize = 0;  // the size best fit chose
    int lines = 0;
    bool isNarrow = false;  // set in the font's narrow face
};

// Lays a label's text out as the renderer would and tells the bounds of its ink.
class LabelInk {
public:
    virtual ~LabelInk() = default;
    // The ink of the label's text (its outline left out) in a text box of `box` design units drawn at
    // `pixelsPerUnit`, on an output of `outputWidth` x `outputHeight` pixels; nothing when it draws
    // nothing (no font, no text, no visible pixel).
    virtual std::optional<LabelInkBox> Ink(const Label& label, Vec2 box, float pixelsPerUnit, int outputWidth,
                                           int outputHeight) = 0;
};

}  // namespace zarnavo::platform
