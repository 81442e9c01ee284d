#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarnavo::platform {

// A decoded picture in memory: 8-bit RGBA, rows from the top, straight (not premultiplied) alpha.
// What a downloaded or cached image becomes before the resources turn it into a sprite.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    // Whether the size is positive and the pixels fill it exactly.
    bool IsValid() const
    {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

}  // namespace zarnavo::platform
