#include "platform/image_codec.h"

#include <png.h>

#include <algorithm>

// jpeglib.h wants FILE and size_t declared before it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <setjmp.h>

namespace zarnavo::platform {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::string SizeText(std::size_t width, std::size_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

bool IsWithin(std::size_t width, std::size_t height, const ImageLimits& limits, std::string& error)
{
    // A limit of zero or less becomes 0, which refuses every picture. With a limit of 100, 100x100
    // passes and 101x1 does not. The test runs on unsigned sizes before the decoders convert them
    // to int, so those conversions lose nothing.
    const auto side = static_cast<std::size_t>(limits.maxSide > 0 ? limits.maxSide : 0);
    if (width == 0 || height == 0 || width > side || height > side) {
        error = "a picture of " + SizeText(width, height) + " pixels is outside 1 to " + std::to_string(side) +
                " pixels a side";
        return false;
    }
    return true;
}

// The pixels of a picture shrunk by `factor`, each side rounded up.
std::size_t ShrunkPixels(std::size_t width, std::size_t height, std::size_t factor)
{
    return ((width + factor - 1) / factor) * ((height + factor - 1) / factor);
}

// The smallest whole factor that brings the picture within the pixel limit.
std::size_t ShrinkFactor(std::size_t width, std::size_t height, const ImageLimits& limits)
{
    const std::size_t most = limits.maxPixels > 0 ? limits.maxPixels : 1;
    std::size_t factor = 1;
    while (ShrunkPixels(width, height, factor) > most) ++factor;
    return factor;
}

// Each block of factor x factor pixels becomes their average (the blocks at the right and bottom
// edges may be smaller).
Picture Shrink(const Picture& picture, std::size_t factor)
{
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    Picture shrunk;
    shrunk.width = static_cast<int>((width + factor - 1) / factor);
    shrunk.height = static_cast<int>((height + factor - 1) / factor);
    const auto outWidth = static_cast<std::size_t>(shrunk.width);
    shrunk.rgba.resize(outWidth * static_cast<std::size_t>(shrunk.height) * 4);
    std::vector<std::uint32_t> sums(outWidth * 4);
    std::vector<std::uint32_t> counts(outWidth);
    for (std::size_t top = 0; top < height; top += factor) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        for (std::size_t y = top; y < std::min(height, top + factor); ++y) {
            const std::uint8_t* row = picture.rgba.data() + y * width * 4;
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t out = x / factor;
                for (std::size_t c = 0; c < 4; ++c) sums[out * 4 + c] += row[x * 4 + c];
                ++counts[out];
            }
        }
        std::uint8_t* outRow = shrunk.rgba.data() + (top / factor) * outWidth * 4;
        for (std::size_t x = 0; x < outWidth; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                outRow[x * 4 + c] = static_cast<std::uint8_t>((sums[x * 4 + c] + counts[x] / 2) / counts[x]);
            }
        }
    }
    return shrunk;
}

// Whether every chunk after the signature fits in the bytes there are. libpng sets aside the length
// a chunk claims before it reads the chunk, so a file of a hundred bytes could otherwise make it
// allocate gigabytes.
bool PngChunksFit(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t SIGNATURE = 8;
    std::size_t at = SIGNATURE;
    while (at < bytes.size()) {
        // A chunk has 12 bytes besides its data: length, type and checksum, four each. This test
        // keeps the reads below inside the buffer and the subtraction after them from wrapping.
        if (bytes.size() - at < 12) return false;
        // The length is stored high byte first: 00 00 01 02 is 258.
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        if (length > bytes.size() - at - 12) return false;
        // The end chunk finishes the walk, so bytes after it are not looked at. Running out of
        // data without meeting one counts as damage.
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
        // A first chunk with 13 data bytes moves at from 8 to 33.
        at += 12 + std::size_t{length};
    }
    return false;
}

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string& error)
{
    if (!PngChunksFit(bytes)) {
        error = "damaged PNG: a chunk runs past the end of the file";
        return std::nullopt;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        error = std::string("not a readable PNG: ") + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    if (!IsWithin(png.width, png.height, limits, error)) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, picture.rgba.data(), 0, nullptr) == 0) {
        error = std::string("damaged PNG: ") + png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    const std::size_t factor = ShrinkFactor(png.width, png.height, limits);
    if (factor > 1) return Shrink(picture, factor);
    return picture;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// setjmp of the function that runs the codec. Those functions keep only plain locals, so that the
// jump skips no destructor.
struct JpegError {
    // Must stay the first member: libjpeg knows only the address of the manager, and OnJpegError
    // casts it back to the whole structure.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr codec)
{
    auto* error = reinterpret_cast<JpegError*>(codec->err);
    (*codec->err->format_message)(codec, error->message);
    // Makes the pending setjmp return 1, which sends its function into the branch that destroys
    // the codec. The message survives because it lives in that function's frame.
    longjmp(error->jump, 1);
}

// Warnings (corrupt data that the decoder papers over, such as a truncated file) are counted, not
// printed; the decoder refuses a picture that had any.
void OnJpegMessage(j_common_ptr codec, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level < 0) ++codec->err->num_warnings;
}

void UseJpegErrors(jpeg_error_mgr& manager)
{
    // Fills in all the default handlers, so it has to come before the two replacements. The
    // default error_exit would end the process.
    jpeg_std_error(&manager);
    manager.error_exit = &OnJpegError;
    manager.emit_message = &OnJpegMessage;
}

// Reads the size in the JPEG header; false with the reason in `message`.
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, JDIMENSION& width, JDIMENSION& height,
                  char (&message)[JMSG_LENGTH_MAX])
{
    jpeg_decompress_struct codec;
    JpegError error;
    // Set before the codec is created, because creation can already report an error; the setjmp
    // below precedes it for the same reason.
    codec.err = &error.manager;
    UseJpegErrors(error.manager);
    if (setjmp(error.jump) != 0) {
        std::memcpy(message, error.message, sizeof message);
        jpeg_destroy_decompress(&codec);
        return false;
    }
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
    // TRUE makes a file that holds tables but no image an error, so it ends in the branch above.
    jpeg_read_header(&codec, TRUE);
    width = codec.image_width;
    height = codec.image_height;
    jpeg_destroy_decompress(&codec);
    return true;
}

// Decodes into `rgba`, which holds width x height x 4 bytes for the size ReadJpegSize gave divided
// by `denominator` (1, 2, 4 or 8: the decoder scales while it decodes), each side rounded up.
bool ReadJpegPixels(const std::uint8_t* data, std::size_t size, std::uint8_t* rgba, JDIMENSION width, JDIMENSION height,
                    unsigned denominator, char (&message)[JMSG_LENGTH_MAX])
{
    jpeg_decompress_struct codec;
    JpegError error;
    codec.err = &error.manager;
    UseJpegErrors(error.manager);
    if (setjmp(error.jump) != 0) {
        std::memcpy(message, error.message, sizeof message);
        jpeg_destroy_decompress(&codec);
        return false;
    }
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
    jpeg_read_header(&codec, TRUE);
    codec.out_color_space = JCS_EXT_RGBA;
    codec.scale_num = 1;
    codec.scale_denom = denominator;
    jpeg_start_decompress(&codec);
    if (codec.output_width != width || codec.output_height != height || codec.output_components != 4) {
        std::snprintf(message, sizeof message, "unexpected JPEG output layout");
        jpeg_destroy_decompress(&codec);
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = rgba + static_cast<std::size_t>(codec.output_scanline) * stride;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    const long warnings = codec.err->num_warnings;
    jpeg_destroy_decompress(&codec);
    if (warnings > 0) {
        std::snprintf(message, sizeof message, "damaged JPEG data");
        return false;
    }
    return true;
}

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string& error)
{
    char message[JMSG_LENGTH_MAX] = {};
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    if (!ReadJpegSize(bytes.data(), bytes.size(), width, height, message)) {
        error = std::string("not a readable JPEG: ") + message;
        return std::nullopt;
    }
    if (!IsWithin(width, height, limits, error)) return std::nullopt;
    // The decoder shrinks by 1/2, 1/4 or 1/8 as it goes, at a fraction of the work; what is left
    // over the limit is shrunk after.
    const std::size_t factor = ShrinkFactor(width, height, limits);
    unsigned denominator = 1;
    while (denominator < 8 && denominator * 2 <= factor) denominator *= 2;
    const auto outWidth = static_cast<JDIMENSION>((width + denominator - 1) / denominator);
    const auto outHeight = static_cast<JDIMENSION>((height + denominator - 1) / denominator);
    Picture picture;
    picture.width = static_cast<int>(outWidth);
    picture.height = static_cast<int>(outHeight);
    picture.rgba.resize(static_cast<std::size_t>(outWidth) * outHeight * 4);
    if (!ReadJpegPixels(bytes.data(), bytes.size(), picture.rgba.data(), outWidth, outHeight, denominator, message)) {
        error = std::string("damaged JPEG: ") + message;
        return std::nullopt;
    }
    const std::size_t rest = ShrinkFactor(outWidth, outHeight, limits);
    if (rest > 1) return Shrink(picture, rest);
    return picture;
}

// Compresses into a buffer that libjpeg allocates with malloc; the caller frees it.
bool WriteJpeg(const Picture& picture, int quality, unsigned char*& out, unsigned long& outSize)
{
    jpeg_compress_struct codec;
    JpegError error;
    codec.err = &error.manager;
    UseJpegErrors(error.manager);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&codec);
        return false;
    }
    jpeg_create_compress(&codec);
    jpeg_mem_dest(&codec, &out, &outSize);
    codec.image_width = static_cast<JDIMENSION>(picture.width);
    codec.image_height = static_cast<JDIMENSION>(picture.height);
    // Must agree with the colour space on the next line. The fourth byte is skipped, as JPEG
    // stores no alpha.
    codec.input_components = 4;
    codec.in_color_space = JCS_EXT_RGBA;
    // Needs the input colour space already set, and resets the quantization tables, so the quality
    // comes after it.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    jpeg_start_compress(&codec, TRUE);
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
    while (codec.next_scanline < codec.image_height) {
        // libjpeg's row type is not const, but compression only reads it.
        JSAMPROW row = const_cast<std::uint8_t*>(picture.rgba.data()) + codec.next_scanline * stride;
        jpeg_write_scanlines(&codec, &row, 1);
    }
    // Flushes the last bytes and stores the final size in outSize; the buffer is not a complete
    // file before this.
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return true;
}

}  // namespace

bool IsPngData(std::span<const std::uint8_t> bytes)
{
    // The length is tested first, so a short or empty input is never read past its end.
    return bytes.size() >= sizeof PNG_SIGNATURE && std::memcmp(bytes.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
}

bool IsJpegData(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Picture> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string& error)
{
    // A file of exactly maxBytes still passes.
    if (bytes.size() > limits.maxBytes) {
        error = "an image file of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                std::to_string(limits.maxBytes);
        return std::nullopt;
    }
    // The leading bytes decide, not a file name or a content type.
    if (IsPngData(bytes)) return DecodePng(bytes, limits, error);
    if (IsJpegData(bytes)) return DecodeJpeg(bytes, limits, error);
    error = "neither a PNG nor a JPEG file";
    return std::nullopt;
}

std::vector<std::uint8_t> EncodePng(const Picture& picture)
{
    if (!picture.IsValid()) return {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.width);
    png.height = static_cast<png_uint_32>(picture.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, picture.rgba.data(), 0, nullptr) == 0 || size == 0) {
        png_image_free(&png);
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, picture.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    // The second call takes size as the room available and returns the bytes written, so the
    // vector is cut to that.
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality)
{
    if (!picture.IsValid()) return {};
    // Null and zero tell jpeg_mem_dest to allocate the buffer itself.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Quality is clamped to 1 to 100: 0 becomes 1 and 150 becomes 100.
    const bool written = WriteJpeg(picture, quality < 1 ? 1 : quality > 100 ? 100 : quality, out, outSize);
    std::vector<std::uint8_t> bytes;
    if (written && out != nullptr) bytes.assign(out, out + outSize);
    // Runs after success and failure alike; free does nothing with a null pointer.
    std::free(out);
    return bytes;
}

}  // namespace zarnavo::platform
