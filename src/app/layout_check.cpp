/*
 * Finds labels whose ink lies where it should not, by working out screen rectangles from the node
 * tree without drawing it. A first pass walks the tree in drawing order and records the labels,
 * buttons and pictures that show, each with the screen it belongs to and cut to the clipping nodes
 * above it. A second pass, run once the whole list is known, drops labels covered by later opaque
 * pictures and tests the rest against their own box, their parent's frame and their neighbours.
 * The results are then written as lines of JSON, with a summary line last.
 */
#include "app/layout_check.h"

#include "platform/json.h"
#include "platform/label_ink.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/ui_parts.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

namespace zarnavo::app {

namespace {

using platform::Node;
using platform::Vec2;

// Ink within this many pixels of a line is on it.
constexpr float SLACK = 1.0f;
// The room (design units) a caption beside a picture keeps from it.
constexpr float CAPTION_MARGIN = 4.0f;

// The slack lets each side stick out by up to a pixel: with an outer left edge of 10, an inner
// edge at 9.2 still counts as inside and one at 8.8 does not.
bool IsInside(const PixelBox& inner, const PixelBox& outer)
{
    return inner.x0 >= outer.x0 - SLACK && inner.y0 >= outer.y0 - SLACK && inner.x1 <= outer.x1 + SLACK &&
           inner.y1 <= outer.y1 + SLACK;
}

// The shared part must be more than a pixel both across and down. Spans 0 to 10 and 9 to 20 share
// exactly 1 and do not overlap; 0 to 10 and 8.5 to 20 share 1.5 and do.
bool Overlap(const PixelBox& a, const PixelBox& b)
{
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > SLACK && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > SLACK;
}

// Strict on all sides and without slack: a point on the edge is outside.
bool Contains(const PixelBox& box, float x, float y)
{
    return x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1;
}

// Compares edge by edge within the slack, so rounding in the transforms does not make two stacked
// labels look different.
bool SameBox(const PixelBox& a, const PixelBox& b)
{
    return std::abs(a.x0 - b.x0) <= SLACK && std::abs(a.y0 - b.y0) <= SLACK && std::abs(a.x1 - b.x1) <= SLACK &&
           std::abs(a.y1 - b.y1) <= SLACK;
}

// A node does not count as its own ancestor, since the climb starts at the parent.
bool IsAncestor(const Node& ancestor, const Node& node)
{
    for (const Node* up = node.Parent(); up != nullptr; up = up->Parent()) {
        if (up == &ancestor) return true;
    }
    return false;
}

// A node drawn on the screen, in drawing order.
struct Drawn {
    // Points into the walked tree, which must stay alive and unchanged until the list has been
    // evaluated.
    const Node* node = nullptr;
    const Node* screen = nullptr;
    PixelBox rect;  // its rectangle
    bool isLabel = false;
    bool isButton = false;
    bool isPicture = false;  // an image with a sprite that shows
    bool isOpaque = false;   // ... fully
    std::size_t place = 0;   // labels: index into the places
    bool isHidden = false;
    float centreX = 0.0f;
    float centreY = 0.0f;
};

class Walk {
public:
    Walk(platform::LabelInk& ink, const platform::Screen& screen, Vec2 view) : _ink(ink), _screen(screen)
    {
        const float w = static_cast<float>(screen.width);
        const float h = static_cast<float>(screen.height);
        // The smaller ratio makes the whole view fit. A 640 x 1136 view on 1080 x 1920 pixels
        // gives 1.6875 across and about 1.690 down, so 1.6875 is used. A view without a width or
        // height takes 1, which avoids dividing by zero.
        _scale = view.x > 0.0f && view.y > 0.0f ? std::min(w / view.x, h / view.y) : 1.0f;
        _centreX = w * 0.5f;
        _centreY = h * 0.5f;
    }

    void Visit(const Node& node, int depth, const Node* screen, const PixelBox& clip)
    {
        // An inactive node takes its whole subtree with it.
        if (!node.IsActive()) return;
        // The root holds the layers; each child of a layer is a screen of its own.
        if (depth == 2 || screen == nullptr) screen = &node;
        // The node is added before its children, so the list runs in drawing order, which the
        // search for covering pictures relies on. The root and its layers share the root as their
        // screen.
        Add(node, screen, clip);
        PixelBox childClip = clip;
        if (const auto* clipper = node.GetBehaviour<platform::RectClip>(); clipper != nullptr && clipper->IsEnabled()) {
            const PixelBox rect = RectOf(node, node.Size());
            // Nested clips narrow each other to their common part. If they have none, the box
            // turns inside out and Clip() rejects whatever is tested against it.
            childClip = {std::max(clip.x0, rect.x0), std::max(clip.y0, rect.y0), std::min(clip.x1, rect.x1),
                         std::min(clip.y1, rect.y1)};
        }
        for (std::size_t i = 0; i < node.ChildCount(); ++i) Visit(*node.ChildAt(i), depth + 1, screen, childClip);
    }

    PixelBox Output() const
    {
        return {0.0f, 0.0f, static_cast<float>(_screen.width), static_cast<float>(_screen.height)};
    }

    // Runs after Visit has recorded the whole tree. Hidden labels are marked in a loop of their
    // own first, because the comparison below must skip them wherever they stand in the list.
    std::vector<LabelPlace> Finish()
    {
        for (std::size_t i = 0; i < _drawn.size(); ++i) {
            Drawn& label = _drawn[i];
            if (!label.isLabel) continue;
            const PixelBox& ink = _places[label.place].ink;
            for (std::size_t j = i + 1; j < _drawn.size(); ++j) {
                const Drawn& other = _drawn[j];
                // Only a fully opaque picture of the same screen, drawn later and covering all the
                // ink, hides a label; one that covers half of it leaves the label visible.
                if (other.isOpaque && other.screen == label.screen && !IsAncestor(*other.node, *label.node) &&
                    IsInside(ink, other.rect)) {
                    label.isHidden = true;
                    break;
                }
            }
        }
        std::vector<LabelPlace> shown;
        for (const Drawn& label : _drawn) {
            if (!label.isLabel || label.isHidden) continue;
            LabelPlace& place = _places[label.place];
            CheckFrame(label, place);
            for (const Drawn& other : _drawn) {
                if (&other == &label || other.screen != label.screen || other.isHidden) continue;
                // Nodes above or below the label are its background or its parts, such as the
                // button a caption sits on, so they are no clash.
                if (IsAncestor(*other.node, *label.node) || IsAncestor(*label.node, *other.node)) continue;
                if (other.isLabel) {
                    const LabelPlace& otherPlace = _places[other.place];
                    // Labels stacked on the same box are meant to share their pixels, so the boxes
                    // are compared as well as the ink.
                    if (Overlap(place.ink, otherPlace.ink) && !SameBox(place.box, otherPlace.box)) {
                        place.faults.push_back("overlaps the label " + otherPlace.name);
                    }
                } else if ((other.isButton || other.isPicture) && Overlap(place.ink, other.rect) &&
                           !Contains(other.rect, label.centreX, label.centreY)) {
                    place.faults.push_back("overlaps " + NameOf(*other.node, label.screen));
                }
            }
            shown.push_back(std::move(place));
        }
        return shown;
    }

private:
    // World positions are centres measured from the middle of the screen with y up, while pixels
    // start at the top-left with y down, hence the subtraction. On a 640 x 1136 screen at scale 1,
    // a 100 x 40 node at (0, 500) becomes 270, 48, 370, 88. The absolute scale keeps the edges in
    // order for mirrored nodes.
    PixelBox RectOf(const Node& node, Vec2 size) const
    {
        const auto world = platform::WorldTransformOf(node);
        const float halfW = std::abs(size.x * world.scale.x) * 0.5f;
        const float halfH = std::abs(size.y * world.scale.y) * 0.5f;
        return {_centreX + (world.position.x - halfW) * _scale, _centreY - (world.position.y + halfH) * _scale,
                _centreX + (world.position.x + halfW) * _scale, _centreY - (world.position.y - halfH) * _scale};
    }

    // Climbs from the node to its screen and puts each name in front, giving for example
    // "Popup/Panel/Title" for a title two levels below the screen "Popup". The screen itself keeps
    // its bare name.
    static std::string NameOf(const Node& node, const Node* screen)
    {
        std::string name = node.Name();
        for (const Node* up = node.Parent(); up != nullptr && &node != screen; up = up->Parent()) {
            name = up->Name() + "/" + name;
            if (up == screen) break;
        }
        return name;
    }

    // What a clipping ancestor cuts off is not drawn; what it cuts off whole is not there at all.
    static bool Clip(PixelBox& box, const PixelBox& clip)
    {
        box = {std::max(box.x0, clip.x0), std::max(box.y0, clip.y0), std::min(box.x1, clip.x1),
               std::min(box.y1, clip.y1)};
        // What is left must be more than a pixel wide and high, which also rejects boxes turned
        // inside out. The box has been cut even when the answer is false.
        return box.x1 - box.x0 > SLACK && box.y1 - box.y0 > SLACK;
    }

    void Add(const Node& node, const Node* screen, const PixelBox& clip)
    {
        Drawn drawn;
        drawn.node = &node;
        drawn.screen = screen;
        drawn.rect = RectOf(node, node.Size());
        // A node with nothing of its own rectangle left is not recorded, nor is its label, but
        // Visit still goes on to its children.
        if (!Clip(drawn.rect, clip)) return;
        // Taken after clipping, so this is the centre of the part that shows.
        drawn.centreX = (drawn.rect.x0 + drawn.rect.x1) * 0.5f;
        drawn.centreY = (drawn.rect.y0 + drawn.rect.y1) * 0.5f;
        if (const auto* image = node.GetBehaviour<platform::Image>(); image != nullptr && image->IsEnabled()) {
            // A half-transparent picture can still clash with a label but never hides one, because
            // opaque asks for a full alpha in the image's colour.
            drawn.isPicture = image->sprite != nullptr && image->color.a > 0.0f;
            drawn.isOpaque = drawn.isPicture && image->color.a >= 1.0f;
        }
        const auto* button = node.GetBehaviour<platform::Button>();
        drawn.isButton = button != nullptr && button->IsEnabled();
        const auto* label = node.GetBehaviour<platform::Label>();
        if (label != nullptr && label->IsEnabled() && label->color.a > 0.0f && !label->text.empty()) {
            AddLabel(node, *label, drawn, clip);
        }
        if (drawn.isLabel || drawn.isButton || drawn.isPicture) _drawn.push_back(drawn);
    }

    // Sets isLabel only at the end. A label that yields no ink, or whose ink is clipped away,
    // leaves the node to be recorded just as a button or picture, if it is one.
    void AddLabel(const Node& node, const platform::Label& label, Drawn& drawn, const PixelBox& clip)
    {
        const Vec2 box = platform::TextBoxOf(node);
        const auto world = platform::WorldTransformOf(node);
        const float sx = std::abs(world.scale.x);
        const float sy = std::abs(world.scale.y);
        const auto ink = _ink.Ink(label, box, _scale, _screen.width, _screen.height);
        if (!ink) return;
        LabelPlace place;
        place.name = NameOf(node, drawn.screen);
        place.text = label.text;
        place.box = RectOf(node, box);
        // The ink's offsets count from the top-left corner of the text box in units before
        // scaling. At a scale of 2 with a world scale of 1, a left offset of 3 in a box starting
        // at 100 puts the ink at 106.
        place.ink = {place.box.x0 + ink->left * _scale * sx, place.box.y0 + ink->top * _scale * sy,
                     place.box.x0 + ink->right * _scale * sx, place.box.y0 + ink->bottom * _scale * sy};
        if (const auto* outline = node.GetBehaviour<platform::Outline>();
            outline != nullptr && outline->IsEnabled() && outline->color.a > 0.0f) {
            // The ink grows by the outline's distance on both sides whatever its sign, and does so
            // before the clipping and the box test so that both take the outline into account.
            const float dx = std::abs(outline->distance.x) * sx * _scale;
            const float dy = std::abs(outline->distance.y) * sy * _scale;
            place.ink = {place.ink.x0 - dx, place.ink.y0 - dy, place.ink.x1 + dx, place.ink.y1 + dy};
        }
        // Only the ink is clipped, not the box, so text cut off by a clipping node is not reported
        // as leaving its box.
        if (!Clip(place.ink, clip)) return;
        place.fontSize = ink->fontSize;
        place.lines = ink->lines;
        place.isNarrow = ink->isNarrow;
        if (!IsInside(place.ink, place.box)) place.faults.emplace_back("leaves its box");
        drawn.isLabel = true;
        // The index is read before the push, so it is that of the place added next.
        drawn.place = _places.size();
        _places.push_back(std::move(place));
    }

    // A caption on its parent's picture keeps inside the frame; one beside it keeps off it.
    void CheckFrame(const Drawn& label, LabelPlace& place) const
    {
        const Node* parent = label.node->Parent();
        if (parent == nullptr) return;
        const auto* image = parent->GetBehaviour<platform::Image>();
        // Without a parent picture that is switched on and has a size there is no frame to test
        // against.
        if (image == nullptr || !image->IsEnabled() || parent->Size() == Vec2{}) return;
        const PixelBox rect = RectOf(*parent, parent->Size());
        // Where the label's centre lies decides the test: within the parent's rectangle it is a
        // caption on the picture, otherwise one beside it.
        if (Contains(rect, label.centreX, label.centreY)) {
            const auto world = platform::WorldTransformOf(*parent);
            const Vec2 margins = platform::FrameMargins(*parent);
            const float mx = margins.x * std::abs(world.scale.x) * _scale;
            const float my = margins.y * std::abs(world.scale.y) * _scale;
            const PixelBox inside{rect.x0 + mx, rect.y0 + my, rect.x1 - mx, rect.y1 - my};
            if (!IsInside(place.ink, inside)) place.faults.push_back("leaves the frame of " + parent->Name());
        } else if (const float m = CAPTION_MARGIN * _scale;
                   image->sprite != nullptr &&
                   Overlap(place.ink, {rect.x0 - m, rect.y0 - m, rect.x1 + m, rect.y1 + m})) {
            // At a scale of 2 the picture grows by 8 pixels each way, and as Overlap() tolerates
            // one pixel, ink less than 7 pixels away is at fault.
            place.faults.push_back("touches " + parent->Name());
        }
    }

    platform::LabelInk& _ink;
    platform::Screen _screen;
    float _scale = 1.0f;
    float _centreX = 0.0f;
    float _centreY = 0.0f;
    std::vector<Drawn> _drawn;
    // Grows together with the label entries of _drawn, whose `place` is an index here and so
    // survives reallocation.
    std::vector<LabelPlace> _places;
};

// Rounds to one decimal to keep the lines short: 12.34 becomes 12.3.
std::string Number(float value)
{
    std::ostringstream text;
    text << std::round(value * 10.0f) / 10.0f;
    return text.str();
}

std::string Box(const PixelBox& box)
{
    return "[" + Number(box.x0) + "," + Number(box.y0) + "," + Number(box.x1) + "," + Number(box.y1) + "]";
}

}  // namespace

std::vector<LabelPlace> PlaceLabels(const platform::Node& root, platform::LabelInk& ink, const platform::Screen& screen,
                                    Vec2 view)
{
    Walk walk(ink, screen, view);
    // The root starts at depth 0 with no screen yet, and the whole output is the first clip, so
    // anything off the screen is dropped.
    walk.Visit(root, 0, nullptr, walk.Output());
    return walk.Finish();
}

void WriteLayout(std::ostream& out, const std::vector<LabelPlace>& labels)
{
    using platform::JsonString;
    std::string atFault;
    for (const LabelPlace& label : labels) {
        out << "{\"label\":" << JsonString(label.name) << ",\"text\":" << JsonString(label.text)
            << ",\"box\":" << Box(label.box) << ",\"ink\":" << Box(label.ink) << ",\"font_size\":" << label.fontSize
            << ",\"lines\":" << label.lines << ",\"narrow\":" << (label.isNarrow ? "true" : "false") << ",\"faults\":[";
        for (std::size_t i = 0; i < label.faults.size(); ++i) out << (i ? "," : "") << JsonString(label.faults[i]);
        out << "]}\n";
        // The names are quoted and joined here, ready to go between the brackets of the summary. A
        // label with several faults is listed once.
        if (!label.faults.empty()) atFault += (atFault.empty() ? "" : ",") + JsonString(label.name);
    }
    if (atFault.empty()) {
        out << "{\"layout\":\"ok\",\"labels\":" << labels.size() << "}\n";
    } else {
        out << "{\"layout\":\"faults\",\"labels\":[" << atFault << "]}\n";
    }
}

}  // namespace zarnavo::app
