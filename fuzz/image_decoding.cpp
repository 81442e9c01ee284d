// The picture decoder the cross-promotion images and their cache files go through: PNG and JPEG
// bytes from outside, within small limits so that an input cannot make the run slow.
#include "fuzz_support.h"

#include "platform/image_codec.h"

#include <span>
#include <string>

using namespace zarnavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const platform::ImageLimits limits{.maxBytes = 1u << 20, .maxSide = 512};
    std::string error;
    const auto picture = platform::DecodeImage(std::span<const std::uint8_t>(data, size), limits, error);
    if (!picture) {
        fuzz::Require(!error.empty(), "a refused image says why");
        return 0;
    }
    fuzz::Require(picture->IsValid(), "a decoded picture fills its size");
    fuzz::Require(picture->width <= limits.maxSide && picture->height <= limits.maxSide,
                  "a decoded picture keeps to the limits");
    // What the cache writes of it reads back the same, pixel for pixel.
    const auto png = platform::EncodePng(*picture);
    const auto again = platform::DecodeImage(png, platform::ImageLimits{}, error);
    fuzz::Require(
        again && again->width == picture->width && again->height == picture->height && again->rgba == picture->rgba,
        "a picture written as PNG reads back the same");
    return 0;
}
