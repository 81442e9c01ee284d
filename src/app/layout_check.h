#pragma once

#include "platform/geometry.h"
#include "platform/screen.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace zarnavo::platform {
class LabelInk;
class Node;
}  // namespace zarnavo::platform

namespace zarnavo::app {

// A rectangle in screen pixels from the top-left corner, x to the right and y down.
struct PixelBox {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// One label on the screen as drawn: its text box, the bounds of its ink (outline included) and
// what is wrong with where the ink lies.
struct LabelPlace {
    std::string name;  // the names from its screen's node down, joined by '/'
    std::string text;
    PixelBox box;
    PixelBox ink;
    int fontSize = 0;
    int lines = 0;
    bool isNarrow = false;
    std::vector<std::string> faults;
};

// Walks the tree as the renderer draws it for `screen`, with the view `view` (the game's window size
// in design units), and places every visible label: one that is switched on, with text and colour, and
// not hidden under an opaque picture drawn after it. A label is at fault when its ink
//   - leaves its text box;
//   - leaves the inside of the frame it is a caption on (its parent's picture, less the frame);
//   - comes within 4 design units of the picture of its parent that it is a caption beside;
//   - overlaps the ink of another label (one exactly over it with the same box is a layer of it, as
//     the unlit digits of a display), or a button or picture that is not its own or its background,
//     of the same screen (a child of a layer: the game view, a popup or dialog, a stand-in screen).
// Within 1 pixel is inside.
std::vector<LabelPlace> PlaceLabels(const platform::Node& root, platform::LabelInk& ink, const platform::Screen& screen,
                                    platform::Vec2 view);

// One JSON line per label, then {"layout":"ok"} or {"layout":"faults","labels":[names]}.
void WriteLayout(std::ostream& out, const std::vector<LabelPlace>& labels);

}  // namespace zarnavo::app
