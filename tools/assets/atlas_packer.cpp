/*
 * Packs rendered sprite pictures into one texture and writes it as a PNG, with a text manifest of
 * where each sprite lies. BuildAtlas drives the work: it reads the list, loads and checks the
 * pictures, then passes them through PackRectangles, ComposeAtlas and AtlasManifest. Sizes,
 * pictures and positions share the index of the sprite list, and the sorting for the packer
 * touches only a separate order array. Steps that can fail return false and leave the reason in
 * error.
 */
#include "assets/atlas_packer.h"

#include "assets/atomic_file.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>
#include <system_error>

namespace zarnavo::assets {

namespace {

// One stretch of the skyline: the used height over [x, x + width).
struct Segment {
    int x = 0;
    int y = 0;
    int width = 0;
};

// The lowest top at which a w-wide cell starting at segment `first` rests on the skyline, or -1 when
// it runs past the right edge.
int RestingTop(const std::vector<Segment>& skyline, std::size_t first, int w, int binWidth)
{
    if (skyline[first].x + w > binWidth) return -1;
    int top = 0;
    int remaining = w;
    // The cell cannot sink below the highest segment under it. With widths 10 and 20 at heights 5
    // and 8, a cell 15 wide spans both and rests at 8.
    for (std::size_t i = first; remaining > 0; ++i) {
        if (i >= skyline.size()) return -1;
        top = std::max(top, skyline[i].y);
        remaining -= skyline[i].width;
    }
    return top;
}

// Raises the skyline to `bottom` over the w pixels from the start of segment `first`, where a cell
// has just been put.
void Place(std::vector<Segment>& skyline, std::size_t first, int w, int bottom)
{
    const int x = skyline[first].x;
    skyline.insert(skyline.begin() + static_cast<std::ptrdiff_t>(first), Segment{x, bottom, w});
    std::size_t i = first + 1;
    while (i < skyline.size() && skyline[i].x < x + w) {
        // If the new cell covers x 0 to 15, an old segment at 0 of width 10 is removed, and one at
        // 10 of width 20 loses 5 pixels and becomes 15 wide from x = 15.
        const int covered = x + w - skyline[i].x;
        if (covered >= skyline[i].width) {
            skyline.erase(skyline.begin() + static_cast<std::ptrdiff_t>(i));
            // The erase has moved the next segment to index i, so i must not advance.
            continue;
        }
        skyline[i].x += covered;
        skyline[i].width -= covered;
        break;
    }
    // Joins neighbours of equal height, which leaves fewer starting points to try. After a join j
    // stays, because the next neighbour may be level too.
    for (std::size_t j = 0; j + 1 < skyline.size();) {
        if (skyline[j].y == skyline[j + 1].y) {
            skyline[j].width += skyline[j + 1].width;
            skyline.erase(skyline.begin() + static_cast<std::ptrdiff_t>(j + 1));
        } else {
            ++j;
        }
    }
}

// Packs padded cells into a texture `binWidth` wide; returns the height used, or -1 past maxSide.
int PackAtWidth(std::span<const Size> cells, std::span<const std::size_t> order, int binWidth, int maxSide,
                std::vector<Point>& corners)
{
    // The segments stay in x order without gaps and their widths add up to binWidth. Place relies
    // on this and keeps it so.
    std::vector<Segment> skyline{Segment{0, 0, binWidth}};
    int used = 0;
    for (const std::size_t index : order) {
        const Size cell = cells[index];
        std::size_t best = skyline.size();
        int bestBottom = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < skyline.size(); ++i) {
            const int top = RestingTop(skyline, i, cell.width, binWidth);
            // Chooses the spot where the cell's bottom edge ends highest up in the texture. The
            // strict comparison leaves ties to the leftmost segment.
            if (top >= 0 && top + cell.height < bestBottom) {
                best = i;
                bestBottom = top + cell.height;
            }
        }
        if (best == skyline.size() || bestBottom > maxSide) return -1;
        // Stored under the caller's index and not the sorted one, so that corners line up with the
        // sprites.
        corners[index] = Point{skyline[best].x, bestBottom - cell.height};
        Place(skyline, best, cell.width, bestBottom);
        used = std::max(used, bestBottom);
    }
    return used;
}

bool WriteText(const std::filesystem::path& file, const std::string& text, std::string& error)
{
    return WriteFileAtomically(file, text, error);
}

}  // namespace

// Tries a range of texture widths and keeps the layout with the smallest area. layout is written
// only on success; an empty list succeeds with a 1 x 1 texture and no positions.
bool PackRectangles(std::span<const Size> sizes, int padding, int maxSide, PackedLayout& layout, std::string& error)
{
    std::vector<Size> cells;
    int widest = 1;
    for (const Size size : sizes) {
        if (size.width < 1 || size.height < 1) {
            error = "a rectangle has no area";
            return false;
        }
        cells.push_back(Size{size.width + 2 * padding, size.height + 2 * padding});
        widest = std::max(widest, cells.back().width);
        if (cells.back().width > maxSide || cells.back().height > maxSide) {
            error = "a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " rectangle with its padding is larger than " + std::to_string(maxSide) + " pixels";
            return false;
        }
    }
    std::vector<std::size_t> order(cells.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Tallest first, then widest. The stable sort keeps equal cells in list order, so the same
    // list packs the same way each time.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (cells[a].height != cells[b].height) return cells[a].height > cells[b].height;
        return cells[a].width > cells[b].width;
    });

    constexpr int WIDTH_STEP = 8;
    PackedLayout best;
    long long bestArea = std::numeric_limits<long long>::max();
    std::vector<Point> corners(cells.size());
    // The last step is cut to maxSide so that the full width is tried too: with a limit of 100, a
    // width of 97 is followed by 100, and then 101 ends the loop.
    for (int binWidth = widest; binWidth <= maxSide;
         binWidth = binWidth < maxSide ? std::min(binWidth + WIDTH_STEP, maxSide) : maxSide + 1) {
        const int height = PackAtWidth(cells, order, binWidth, maxSide, corners);
        // A failed width leaves corners half written, which does no harm because they are read
        // only after a success.
        if (height < 0) continue;
        const int binHeight = std::max(height, 1);
        const long long area = static_cast<long long>(binWidth) * binHeight;
        // Decides between equal areas: 64 x 64 beats 32 x 128 because its longer side is shorter.
        const bool squarer = std::max(binWidth, binHeight) < std::max(best.width, best.height);
        if (area < bestArea || (area == bestArea && squarer)) {
            bestArea = area;
            best.width = binWidth;
            best.height = binHeight;
            best.positions.clear();
            // Moves from the cell's corner to the picture's own corner inside the padding.
            for (const Point corner : corners) best.positions.push_back(Point{corner.x + padding, corner.y + padding});
        }
    }
    if (best.width == 0) {
        error = "the sprites do not fit into " + std::to_string(maxSide) + "x" + std::to_string(maxSide) + " pixels";
        return false;
    }
    layout = std::move(best);
    return true;
}

Image ComposeAtlas(const PackedLayout& layout, std::span<const Image> pictures, int padding)
{
    Image atlas;
    atlas.width = layout.width;
    atlas.height = layout.height;
    atlas.rgba.assign(static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height) * 4, 0);
    for (std::size_t i = 0; i < pictures.size() && i < layout.positions.size(); ++i) {
        const Image& picture = pictures[i];
        const Point at = layout.positions[i];
        for (int dy = -padding; dy < picture.height + padding; ++dy) {
            const int y = at.y + dy;
            if (y < 0 || y >= atlas.height) continue;
            // Clamping repeats the edge pixels into the padding: dy = -1 copies row 0 and dy =
            // height copies the last row. Filtering at a sprite's edge then picks up its own
            // colour and not a neighbour's. Pictures need at least one pixel each way, or the
            // clamp bounds would cross.
            const int sourceY = std::clamp(dy, 0, picture.height - 1);
            for (int dx = -padding; dx < picture.width + padding; ++dx) {
                const int x = at.x + dx;
                if (x < 0 || x >= atlas.width) continue;
                const int sourceX = std::clamp(dx, 0, picture.width - 1);
                std::copy_n(picture.Pixel(sourceX, sourceY), 4, atlas.Pixel(x, y));
            }
        }
    }
    return atlas;
}

std::string AtlasManifest(std::span<const SpriteSpec> sprites, const PackedLayout& layout, std::string_view texture)
{
    std::ostringstream out;
    out << "# Sprites of " << texture << " (" << layout.width << "x" << layout.height
        << " pixels), written by zarnavo-pack-atlas.\n"
        << "# name x y width height border-left border-bottom border-right border-top\n";
    for (std::size_t i = 0; i < sprites.size() && i < layout.positions.size(); ++i) {
        const SpriteSpec& sprite = sprites[i];
        out << sprite.name << ' ' << layout.positions[i].x << ' ' << layout.positions[i].y << ' ' << sprite.width << ' '
            << sprite.height;
        for (const int border : sprite.borders) out << ' ' << border;
        out << '\n';
    }
    return out.str();
}

bool BuildAtlas(const std::filesystem::path& listFile, const std::filesystem::path& renderedDir,
                const std::filesystem::path& outputStem, std::string& error)
{
    std::ifstream in(listFile, std::ios::binary);
    if (!in) {
        error = listFile.string() + ": cannot read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<SpriteSpec> sprites;
    if (!ParseSpriteList(text.str(), sprites, error)) {
        error = listFile.string() + ": " + error;
        return false;
    }

    std::vector<Image> pictures(sprites.size());
    std::vector<Size> sizes;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const std::filesystem::path file = renderedDir / (sprites[i].name + ".png");
        if (!ReadPng(file, pictures[i], error)) return false;
        // The layout and manifest use the listed size but ComposeAtlas copies the real one, so a
        // larger picture would spill into its neighbours.
        if (pictures[i].width != sprites[i].width || pictures[i].height != sprites[i].height) {
            error = file.string() + ": rendered " + std::to_string(pictures[i].width) + "x" +
                    std::to_string(pictures[i].height) + ", listed as " + std::to_string(sprites[i].width) + "x" +
                    std::to_string(sprites[i].height);
            return false;
        }
        sizes.push_back(Size{sprites[i].width, sprites[i].height});
    }

    PackedLayout layout;
    if (!PackRectangles(sizes, ATLAS_PADDING, ATLAS_MAX_SIDE, layout, error)) {
        error = listFile.string() + ": " + error;
        return false;
    }
    // The extension is appended because replace_extension would cut a stem such as ui.v2 at its
    // dot.
    std::filesystem::path png = outputStem;
    png += ".png";
    std::filesystem::path manifest = outputStem;
    manifest += ".atlas";
    const Image atlas = ComposeAtlas(layout, pictures, ATLAS_PADDING);
    // The manifest is written only once the PNG has been, so a failed texture does not get a new
    // manifest.
    return WritePng(png, atlas, error) &&
           WriteText(manifest, AtlasManifest(sprites, layout, png.filename().string()), error);
}

}  // namespace zarnavo::assets
