/*
 * Encodes pictures made here, decodes them again and compares. PNG has to return every byte, while
 * JPEG only has to come close. Data that is cut, foreign or over the file or side limit has to be
 * refused with a reason in `error`, whereas too many pixels lead to a smaller picture and not to a
 * refusal. The tests share no state, and each makes its own input.
 */
#include "platform/image_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using ::testing::HasSubstr;

namespace {

// A picture whose every pixel differs from its neighbours, with a see-through corner.
Picture Gradient(int width, int height)
{
    Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = picture.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Red grows with x and green with y, each from 0 to 255. The std::max keeps a side of
            // one pixel, as in the 4096 x 1 picture below, from dividing by zero.
            pixel[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            pixel[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            pixel[2] = 128;
            pixel[3] = x < 2 && y < 2 ? 0 : 255;
        }
    }
    return picture;
}

std::optional<Picture> Decode(const std::vector<std::uint8_t>& bytes, ImageLimits limits = {})
{
    std::string error;
    return DecodeImage(bytes, limits, error);
}

}  // namespace

TEST(ImageCodec, PngKeepsEveryPixelAndJpegComesBackCloseAndOpaque)
{
    const Picture original = Gradient(37, 23);
    const auto png = EncodePng(original);
    ASSERT_TRUE(IsPngData(png));
    const auto fromPng = Decode(png);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->width, 37);
    EXPECT_EQ(fromPng->height, 23);
    // The whole buffer is compared, so the colours under the see-through corner have to survive
    // too.
    EXPECT_EQ(fromPng->rgba, original.rgba);

    const auto jpeg = EncodeJpeg(original, 75);
    ASSERT_TRUE(IsJpegData(jpeg));
    const auto fromJpeg = Decode(jpeg);
    ASSERT_TRUE(fromJpeg);
    // Checked with ASSERT because the loop below indexes both buffers by the size of the original.
    ASSERT_EQ(fromJpeg->rgba.size(), original.rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < original.rgba.size(); i += 4) {
        // Only the three colour channels are compared with the original. JPEG stores no alpha, so
        // even the see-through corner comes back as 255.
        for (std::size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(fromJpeg->rgba[i + c] - original.rgba[i + c]));
        EXPECT_EQ(fromJpeg->rgba[i + 3], 255);
    }
    // This bounds the worst single channel of the picture, not an average.
    EXPECT_LT(worst, 40);
}

TEST(ImageCodec, JpegQualityChangesTheSize)
{
    const Picture picture = Gradient(64, 64);
    EXPECT_LT(EncodeJpeg(picture, 20).size(), EncodeJpeg(picture, 95).size());
}

TEST(ImageCodec, RefusesWhatIsNotAWholeImageWithinTheLimits)
{
    const auto png = EncodePng(Gradient(20, 10));
    const auto jpeg = EncodeJpeg(Gradient(20, 10), 75);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ImageLimits limits;
        const char* reason;
    };
    // The limits begin with the file size in bytes, followed by the longest side. {1 << 20, 19}
    // thus refuses a 20x10 picture by one pixel of width, and png.size() - 1 refuses the file by
    // one byte.
    const std::vector<Case> cases = {
        {"empty", {}, {}, "neither"},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}, {}, "neither"},
        {"png cut in half", {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)}, {}, "PNG"},
        {"png header only", {png.begin(), png.begin() + 8}, {}, "PNG"},
        {"jpeg cut in half", {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)}, {}, "JPEG"},
        {"png wider than allowed", png, {1 << 20, 19}, "20x10"},
        {"jpeg wider than allowed", jpeg, {1 << 20, 19}, "20x10"},
        {"file larger than allowed", png, {png.size() - 1, 4096}, "bytes"},
    };
    for (const Case& c : cases) {
        // New for each case, so a reason left by the case before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, c.limits, error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
}

TEST(ImageCodec, RefusesAPictureLargerThanTheDefaultSideLimit)
{
    std::string error;
    // The side limit is inclusive. At 4097 x 1 the picture has few pixels but one side too long,
    // so it is refused and not shrunk.
    EXPECT_TRUE(DecodeImage(EncodePng(Gradient(4096, 1)), {}, error)) << error;
    EXPECT_FALSE(DecodeImage(EncodePng(Gradient(4097, 1)), {}, error));
}

TEST(ImageCodec, APictureOverThePixelLimitComesOutShrunkByAWholeFactor)
{
    const Picture picture = Gradient(300, 200);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : {Case{"png", EncodePng(picture)}, Case{"jpeg", EncodeJpeg(picture, 95)}}) {
        std::string error;
        // The picture has 300 * 200 = 60000 pixels. Halving each side leaves 150 * 100 = 15000,
        // still over 10000, so the factor has to be at least 3.
        const auto decoded = DecodeImage(c.bytes, {.maxPixels = 10000}, error);
        ASSERT_TRUE(decoded) << c.what << ": " << error;
        EXPECT_LE(static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height), 10000u)
            << c.what;
        // The shape is kept, to a pixel, and so is the picture: its first block averages the gradient there.
        EXPECT_NEAR(static_cast<double>(decoded->width) / decoded->height, 1.5, 0.03) << c.what;
        // Finds the factor again from the width, rounding up: a width of 100 gives 399 / 100 = 3,
        // and 75 would give 374 / 75 = 4.
        const int factor = (300 + decoded->width - 1) / decoded->width;
        int red = 0;
        for (int x = 0; x < factor; ++x) red += picture.rgba[static_cast<std::size_t>(x) * 4];
        // The top row is enough for the mean because red depends on x alone. The tolerance leaves
        // room for JPEG loss.
        EXPECT_NEAR(decoded->rgba[0], red / factor, 12) << c.what;
        EXPECT_TRUE(decoded->IsValid()) << c.what;
    }
    // Within the limit nothing changes; the default keeps 1 Mpx: a 4096 x 4096 JPEG comes out at a
    // quarter a side, decoded so.
    std::string error;
    // Exactly 300 * 200 pixels, so the limit itself still counts as within.
    EXPECT_EQ(DecodeImage(EncodePng(picture), {.maxPixels = 60000}, error)->width, 300);
    const auto large = DecodeImage(EncodeJpeg(Gradient(4096, 4096), 75), {}, error);
    ASSERT_TRUE(large) << error;
    // Half a side would leave 2048 x 2048, about 4 million pixels, still over the default limit.
    EXPECT_EQ(large->width, 1024);
    EXPECT_EQ(large->height, 1024);
}

TEST(ImageCodec, AnInvalidPictureEncodesToNothing)
{
    // A 4 x 4 picture needs 4 * 4 * 4 = 64 bytes. With 10, an encoder going by the sides alone
    // would read past the buffer.
    Picture wrong{4, 4, std::vector<std::uint8_t>(10)};
    EXPECT_TRUE(EncodePng(wrong).empty());
    EXPECT_TRUE(EncodeJpeg(wrong, 75).empty());
    EXPECT_TRUE(EncodePng(Picture{}).empty());
}

// A PNG whose next chunk claims far more bytes than the file has is refused before the decoder sets
// that much memory aside (a file of a hundred bytes once cost 1.7 GB).
TEST(ImageCodec, AChunkLongerThanTheFileIsRefusedAtOnce)
{
    std::vector<std::uint8_t> png = EncodePng(Gradient(5, 3));
    ASSERT_FALSE(png.empty());
    // An IEND chunk has no data: 4 bytes of length, 4 of type and 4 of checksum.
    png.resize(png.size() - 12);  // without IEND
    // A chunk starts with its length, highest byte first, and then its type. Only four bytes of
    // data follow here, far fewer than that length claims.
    const std::uint8_t tooLong[] = {0x6c, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
    png.insert(png.end(), std::begin(tooLong), std::end(tooLong));
    std::string error;
    EXPECT_FALSE(DecodeImage(png, ImageLimits{}, error));
    EXPECT_THAT(error, HasSubstr("runs past the end"));
}
