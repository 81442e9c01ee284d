#pragma once

#include "platform/picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarnavo::platform {

// How large an image from outside (a server, a cache file) may be. Larger ones are refused before
// their pixels are allocated.
struct ImageLimits {
    std::size_t maxBytes = 16u << 20;  // the encoded file
    int maxSide = 4096;                // pixels, width and height each
    // The most pixels a decoded picture keeps: a larger one comes out shrunk by a whole factor that
    // brings it within (a JPEG first by its decoder's own scaling by 1/2, 1/4 or 1/8, so that its
    // full size is never held; a PNG after decoding). 1 Mpx is 4 MiB of RGBA, what the promotion
    // overlay shows of a square picture on a 1080 x 1920 phone (982 x 982): the main thread turns
    // the picture into a texture as the overlay opens, at some 10 ms a megapixel here, so a
    // larger cap would cost that frame its 16.7 ms. On a larger screen such a picture is drawn
    // scaled up.
    std::size_t maxPixels = 1u << 20;
};

// PNG and JPEG coding, the same on every backend: libpng and libjpeg-turbo.

// Decodes PNG or JPEG bytes (told apart by their signature) into RGBA, shrunk to limits.maxPixels;
// a picture without alpha comes out opaque. Nothing, with the reason in `error`, for other bytes, damaged or truncated
// files, and files or sizes beyond `limits`.
std::optional<Picture> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string& error);

// Encodes as an RGBA PNG; empty for an invalid picture.
std::vector<std::uint8_t> EncodePng(const Picture& picture);

// Encodes as a baseline JPEG at `quality` (1 to 100); alpha is dropped. Empty for an invalid picture.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality);

// Whether bytes start like a PNG file, or like a JPEG file.
bool IsPngData(std::span<const std::uint8_t> bytes);
bool IsJpegData(std::span<const std::uint8_t> bytes);

}  // namespace zarnavo::platform
