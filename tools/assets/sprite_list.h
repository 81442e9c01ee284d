#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::assets {

// One sprite of the art lists: its name (also the SVG's file name), its native size in pixels and
// the borders (left, bottom, right, top) kept unscaled when it is drawn sliced.
struct SpriteSpec {
    std::string name;
    int width = 0;
    int height = 0;
    std::array<int, 4> borders{};
};

// Parses the text of an art list: one "name width height [left bottom right top]" line per sprite,
// '#' starts a comment, blank lines are skipped. The packer calls it on atlas.txt. On a malformed
// line, a duplicate name or a size outside 1..4096 it returns false with "line N: reason" in `error`
// and leaves `sprites` untouched.
bool ParseSpriteList(std::string_view text, std::vector<SpriteSpec>& sprites, std::string& error);

}  // namespace zarnavo::assets
