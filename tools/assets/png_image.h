#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zarnavo::assets {

// An 8-bit RGBA picture, rows top to bottom, straight (not premultiplied) alpha.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    // The four bytes of the pixel at (x, y); the caller keeps x and y inside the picture.
    std::uint8_t* Pixel(int x, int y) { return rgba.data() + Offset(x, y); }
    const std::uint8_t* Pixel(int x, int y) const { return rgba.data() + Offset(x, y); }

private:
    std::size_t Offset(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

// Reads a PNG of any colour type into RGBA. The packer calls it on each rendered sprite, the tests
// on the atlas. On failure returns false with the reason in `error` and leaves `image` untouched.
bool ReadPng(const std::filesystem::path& file, Image& image, std::string& error);

// Writes `image` as an RGBA PNG, through a temporary file renamed into place so that a failed run
// never leaves a half-written picture behind.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error);

// Writes `image` as a PNG that decodes fast: no row filters (undoing the Paeth filter costs more
// than inflating), zlib's best compression, which keeps the file about as small as a filtered one,
// and RGB when every pixel is opaque. Through a temporary file renamed into place, as WritePng.
bool WriteFastPng(const std::filesystem::path& file, const Image& image, std::string& error);

}  // namespace zarnavo::assets
