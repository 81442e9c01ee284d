#pragma once

#include "assets/png_image.h"
#include "assets/sprite_list.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zarnavo::assets {

// The size of one rectangle to pack, in pixels.
struct Size {
    int width = 0;
    int height = 0;
};

// A pixel position, x to the right and y down from the top-left corner.
struct Point {
    int x = 0;
    int y = 0;
};

// Where the packer put each rectangle (top-left corner, padding excluded), in the order given, and
// the size of the texture that holds them all.
struct PackedLayout {
    int width = 0;
    int height = 0;
    std::vector<Point> positions;
};

// Packs the rectangles into the smallest texture it finds, no side above `maxSide`, each rectangle
// with `padding` free pixels on every side (texture edges included). Skyline bottom-left placement,
// tallest first, tried over a range of texture widths. Returns false with the reason when they do not
// fit. The same sizes always give the same layout.
bool PackRectangles(std::span<const Size> sizes, int padding, int maxSide, PackedLayout& layout, std::string& error);

// Draws the pictures at their packed positions on a transparent texture and repeats each picture's
// edge pixels into its padding, so that filtered, sliced or tiled drawing never samples a neighbour.
Image ComposeAtlas(const PackedLayout& layout, std::span<const Image> pictures, int padding);

// The text of the .atlas manifest: a comment header, then "name x y width height left bottom right
// top" per sprite in list order.
std::string AtlasManifest(std::span<const SpriteSpec> sprites, const PackedLayout& layout, std::string_view texture);

// What zarnavo-pack-atlas does: reads the sprite list, the rendered PNG of every sprite from
// `renderedDir` (name.png, which must have the listed size), packs them with 2 pixels of padding into
// at most 4096x4096 and writes `outputStem`.png and `outputStem`.atlas. Returns false with the reason.
bool BuildAtlas(const std::filesystem::path& listFile, const std::filesystem::path& renderedDir,
                const std::filesystem::path& outputStem, std::string& error);

inline constexpr int ATLAS_PADDING = 2;
inline constexpr int ATLAS_MAX_SIDE = 4096;

}  // namespace zarnavo::assets
