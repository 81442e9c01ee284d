/*
 * Feeds pairs of frames, each a list of copies and fills, to the change tracker and checks which
 * rectangles the second frame has to repaint. Small helpers build the operations, and
 * ChangesBetween plays both frames through one tracker and sorts what it finds. Nothing is
 * rendered, so the expected rectangles follow from the coordinates alone.
 */
#include "platform/sdl/frame_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using zarnavo::platform::sdl::FrameChanges;
using Clip = FrameChanges::Clip;
using Op = FrameChanges::Op;
using Box = std::array<int, 4>;

// Clips and found rectangles are corner pairs x0, y0, x1, y1 with the right and bottom edges
// outside, so this one holds pixels 0 to 99 each way.
constexpr Clip OUTPUT{0, 0, 100, 100};

// A copy of a whole texture (told apart by its number; nothing is drawn) to x, y, width, height,
// within `clip`; stretched from half its size unless `exact`.
Op Copy(std::uintptr_t texture, int x, int y, int width, int height, bool exact = true, Clip clip = OUTPUT)
{
    Op op;
    op.texture = reinterpret_cast<SDL_Texture*>(texture);
    op.sourceWidth = exact ? width : width / 2;
    op.sourceHeight = exact ? height : height / 2;
    op.targetX = x;
    op.targetY = y;
    op.targetWidth = width;
    op.targetHeight = height;
    op.rgba = 0xFFFFFFFFu;
    op.exact = exact;
    op.clip = clip;
    return op;
}

Op Fill(int x, int y, int width, int height, std::uint32_t rgba)
{
    Op op;
    op.targetX = x;
    op.targetY = y;
    op.targetWidth = width;
    op.targetHeight = height;
    op.rgba = rgba;
    op.clip = OUTPUT;
    return op;
}

// The same in both frames of every case, so it adds no rectangle of its own.
const Op BACKGROUND = Fill(0, 0, 100, 100, 0x000000FFu);

// Records the last frame and then this one, and gives the rectangles this one repaints in order.
std::vector<Box> ChangesBetween(const std::vector<Op>& last, const std::vector<Op>& now)
{
    FrameChanges changes;
    for (const std::vector<Op>* frame : {&last, &now}) {
        changes.StartFrame(OUTPUT);
        for (const Op& op : *frame) changes.Record(op, op.clip);
        const bool first = frame == &last;
        std::vector<Box> found;
        // The first frame has none before it to compare with; its result is dropped.
        for (const Clip& rect : changes.Find(first)) found.push_back({rect.x0, rect.y0, rect.x1, rect.y1});
        if (!first) {
            // Boxes sort by x0, then y0, so the expected lists must be written in that order.
            std::sort(found.begin(), found.end());
            return found;
        }
        changes.EndFrame();
    }
    return {};
}

// A grid of 8 x 8 small copies, 12 pixels apart.
std::vector<Op> Speckles()
{
    std::vector<Op> ops{BACKGROUND};
    for (int row = 0; row < 8; ++row) {
        // The last column starts at 7 * 12 = 84 and ends at 86, hence the single box of 86 x 86
        // expected for all 64 copies.
        for (int column = 0; column < 8; ++column) ops.push_back(Copy(1, column * 12, row * 12, 2, 2));
    }
    return ops;
}

struct FrameCase {
    const char* what;
    std::vector<Op> last;
    std::vector<Op> now;
    std::vector<Box> repainted;
};

TEST(FrameChanges, TwoFramesRepaintExactlyTheRectanglesWhosePixelsMayDiffer)
{
    // a and b share the square from 20 to 30, so their order can show there; a's box covers it.
    const Op a = Copy(1, 10, 10, 20, 20);
    const Op b = Copy(2, 20, 20, 20, 20);
    // Covers 0 to 60 from a 30 x 30 source. A change at 50 to 70 overlaps it and grows to 0 to 70;
    // a copy starting at 70 only touches that, while one at 65 to 75 overlaps the grown box and
    // widens it to 75.
    const Op stretched = Copy(3, 0, 0, 60, 60, false);
    const std::vector<FrameCase> cases{
        {"a still frame", {BACKGROUND, a, b}, {BACKGROUND, a, b}, {}},
        {"a copy moved far: where it was and where it is",
         {BACKGROUND, a},
         {BACKGROUND, Copy(1, 60, 70, 20, 20)},
         {{10, 10, 30, 30}, {60, 70, 80, 90}}},
        {"a copy moved a little: one rectangle around both",
         {BACKGROUND, a},
         {BACKGROUND, Copy(1, 15, 10, 20, 20)},
         {{10, 10, 35, 30}}},
        {"a fill in another colour",
         {BACKGROUND, Fill(5, 5, 10, 10, 0xFF0000FFu)},
         {BACKGROUND, Fill(5, 5, 10, 10, 0x00FF00FFu)},
         {{5, 5, 15, 15}}},
        {"a copy that came", {BACKGROUND, a}, {BACKGROUND, a, Copy(4, 70, 0, 10, 10)}, {{70, 0, 80, 10}}},
        {"one of two equal copies went", {BACKGROUND, a, a}, {BACKGROUND, a}, {{10, 10, 30, 30}}},
        {"two copies drawn in the other order: the one now first",
         {BACKGROUND, a, b},
         {BACKGROUND, b, a},
         {{10, 10, 30, 30}}},
        {"a copy came clipped away wholly",
         {BACKGROUND, a},
         {BACKGROUND, a, Copy(4, 40, 40, 10, 10, true, Clip{0, 0, 30, 30})},
         {}},
        {"a copy went past the output's corner: the part inside",
         {BACKGROUND, Copy(4, 90, 90, 20, 20)},
         {BACKGROUND},
         {{90, 90, 100, 100}}},
        {"a change reaching into a stretched copy takes it in whole; one only touching stays apart",
         {BACKGROUND, stretched, Copy(4, 50, 50, 20, 20)},
         {BACKGROUND, stretched, Copy(4, 70, 70, 20, 20)},
         {{0, 0, 70, 70}, {70, 70, 90, 90}}},
        {"a change grown over a stretched copy merges with one it now reaches",
         {BACKGROUND, stretched, Copy(4, 50, 50, 20, 20), Copy(5, 65, 0, 10, 10)},
         {BACKGROUND, stretched},
         {{0, 0, 75, 70}}},
        {"more separate changes than are kept apart: one around them all", Speckles(), {BACKGROUND}, {{0, 0, 86, 86}}},
    };
    for (const FrameCase& frames : cases) {
        SCOPED_TRACE(frames.what);
        EXPECT_EQ(ChangesBetween(frames.last, frames.now), frames.repainted);
    }
}

}  // namespace
