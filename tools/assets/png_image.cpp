/*
 * Moves RGBA pictures between memory and PNG files with libpng. ReadPng and WritePng use its
 * simplified interface, which reports failure by return value; WriteFastPng sets filter and
 * compression itself through the row-level interface, where an error ends in a longjmp. That jump
 * stays inside EncodeFast, which encodes into a string that goes to disk only once complete. Both
 * writers check the pixel count first, because libpng gets bare pointers and reads as much as
 * width and height promise.
 */
#include "assets/png_image.h"

#include "assets/atomic_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string_view>
#include <system_error>

namespace zarnavo::assets {

namespace {

// Larger pictures are refused before their pixels are allocated: nothing of ours is that big.
constexpr png_uint_32 MAX_SIDE = 8192;

// Whether the picture has a size and exactly its pixels; the error names `file` otherwise.
bool HasItsPixels(const std::filesystem::path& file, const Image& image, std::string& error)
{
    // The sign tests come first, since a negative side would turn into a huge size_t. The product
    // is taken in size_t, not int; a 2x3 picture needs 24 bytes.
    if (image.width > 0 && image.height > 0 &&
        image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return true;
    }
    error = file.string() + ": picture has no pixels or a wrong pixel count";
    return false;
}

// What the encoder writes to and where its error goes; plain data, as it crosses a longjmp.
struct Encoding {
    std::string* bytes = nullptr;
    char error[200] = {};
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<Encoding*>(png_get_io_ptr(png))->bytes->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, but libpng must get a function here: given null it falls back to its
// default, which treats the io pointer as a FILE.
void FlushNothing(png_structp) {}

void OnEncodeError(png_structp png, png_const_charp message)
{
    auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
    // Copies at most 199 characters; the array starts out zeroed, so its last byte still ends a
    // longer message.
    std::strncpy(encoding->error, message != nullptr ? message : "cannot encode", sizeof encoding->error - 1);
    png_longjmp(png, 1);
}

// The encoding proper, between setjmp and libpng's errors: `rows` and `encoding` outlive it.
bool EncodeFast(png_structp png, png_infop info, const Image& image, bool opaque, png_bytep* rows, Encoding& encoding)
{
    // Gives 0 on the first pass and nonzero when OnEncodeError jumps back. Keep locals with
    // destructors out of this function, as a longjmp past one is undefined.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, &encoding, &AppendBytes, &FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    // The header has to go out before png_set_filler, which changes how input rows are read, not
    // the colour type declared here.
    png_write_info(png, info);
    // The rows stay RGBA in memory; the alpha byte is left out of an opaque picture's file.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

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
    // Set between the two read calls, this makes libpng convert grey, palette and RGB files;
    // pixels without alpha get 255.
    png.format = PNG_FORMAT_RGBA;
    Image read;
    read.width = static_cast<int>(png.width);
    read.height = static_cast<int>(png.height);
    read.rgba.resize(static_cast<std::size_t>(png.width) * png.height * 4);
    // A stride of 0 means rows without gaps, as Image::Offset expects. On success this call also
    // releases libpng's own state.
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
    if (!HasItsPixels(file, image, error)) return false;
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

bool WriteFastPng(const std::filesystem::path& file, const Image& image, std::string& error)
{
    if (!HasItsPixels(file, image, error)) return false;
    bool opaque = true;
    // Alpha is the last of each four bytes, at 3, 7, 11 and so on; the first one below 255 ends
    // the scan.
    for (std::size_t i = 3; opaque && i < image.rgba.size(); i += 4) opaque = image.rgba[i] == 255;
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.Pixel(0, y));
    }
    std::string bytes;
    Encoding encoding;
    encoding.bytes = &bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, &OnEncodeError, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool encoded = info != nullptr && EncodeFast(png, info, image, opaque, rows.data(), encoding);
    // Reached after success and after a longjmp alike, since both return through EncodeFast. Null
    // stands for a struct that was never created.
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    if (!encoded) {
        error = file.string() + ": " + (encoding.error[0] != '\0' ? encoding.error : "cannot encode");
        return false;
    }
    return WriteFileAtomically(file, bytes, error);
}

}  // namespace zarnavo::assets
