#include "assets/png_image.h"

#include <png.h>

#include <cstring>
#include <system_error>

namespace zarnavo::assets {

namespace {

// Larger pictures are refused before their pixels are allocated: nothing of ours is that big.
constexpr png_uint_32 MAX_SIDE = 8192;

}  // namespace

bool ReadPng(const std::filesystem::path& file, Image& image, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
        error = file.string() + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    if (png.width == 0 || png.height == 0 || png.width > MAX_SIDE || png.height > MAX_SIDE) {
        error = file.string() + ": " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                " is outside 1 to " + std::to_string(MAX_SIDE) + " pixels a side";
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    Image read;
    read.width = static_cast<int>(png.width);
    read.height = static_cast<int>(png.height);
    read.rgba.resize(static_cast<std::size_t>(png.width) * png.height * 4);
    if (png_image_finish_read(&png, nullptr, read.rgba.data(), 0, nullptr) == 0) {
        error = file.string() + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    image = std::move(read);
    return true;
}

bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = file.string() + ": picture has no pixels or a wrong pixel count";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;

    std::filesystem::path temporary = file;
    temporary += ".tmp";
    if (png_image_write_to_file(&png, temporary.c_str(), 0, image.rgba.data(), 0, nullptr) == 0) {
        error = temporary.string() + ": " + png.message;
        png_image_free(&png);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        error = file.string() + ": " + renamed.message();
        std::filesystem::remove(temporary, renamed);
        return false;
    }
    return true;
}

}  // namespace zarnavo::assets
