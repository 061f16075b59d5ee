/*
 * Checks the two ways in which pictures are resized: decodeThumbnail, which shrinks an encoded
 * file, and drawImageStretched, which paints a decoded image into a caller's buffer. Thumbnail
 * tests encode a synthetic picture, open it with createImageSource and inspect the shrunken
 * pixels. Drawing tests build a tiny decoded image directly, so no codec influences the result.
 * The colours are chosen so that the expected averages and blends can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "image_encoders.h"
#include "platform/image/image_source.h"

namespace orvel::platform {
namespace {

using testing::TestImage;
using testing::TestPixel;

// Steps by the image's stride rather than by its width, so it also works on padded rows. Nothing
// checks the range: x and y must lie inside the image.
std::array<std::uint8_t, 4> pixelAt(const DecodedImage& image, int x, int y) {
    const std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Builds an image with packed rows. The caller lists width × height pixels, row by row, already
// premultiplied, so no colour value should exceed its alpha.
DecodedImage rgbaImage(int width, int height, std::initializer_list<std::array<std::uint8_t, 4>> pixels) {
    DecodedImage image{.width = width, .height = height, .stride = static_cast<std::size_t>(width) * 4};
    for (const auto& pixel : pixels) image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    return image;
}

// The shorter side is scaled by the same factor and rounded to nearest: 300 × 1000 gives 14.4, so
// 14, and 49 × 10 gives 9.8, so 10. It never drops below 1: 1000 × 1 would give 0.048. Pictures
// already within 48, such as 40 × 30, are not enlarged.
TEST(Thumbnail, LongerSideIsAtMost48AndTheAspectRatioIsKept) {
    const struct {
        const char* container;
        int width, height;
        ImageSize expected;
    } cases[] = {
        {"jpeg", 640, 640, {48, 48}}, {"jpeg", 640, 480, {48, 36}}, {"jpeg", 300, 1000, {14, 48}}, {"jpeg", 40, 30, {40, 30}},
        {"png", 640, 320, {48, 24}},  {"png", 100, 7, {48, 3}},     {"png", 1000, 1, {48, 1}},    {"png", 48, 48, {48, 48}},
        {"png", 30, 20, {30, 20}},    {"webp", 97, 200, {23, 48}},  {"gif", 49, 10, {48, 10}},
    };
    for (const auto& testCase : cases) {
        const TestImage picture(testCase.width, testCase.height, {40, 160, 220});
        const std::string_view container = testCase.container;
        const Bytes bytes = container == "jpeg"   ? testing::encodeJpeg(picture)
                            : container == "png"  ? testing::encodePng(picture)
                            : container == "webp" ? testing::encodeWebpLossless(picture)
                                                  : testing::encodeGif(picture);
        const std::optional<ImageSource> source = createImageSource(bytes);
        ASSERT_TRUE(source) << container;
        const std::optional<DecodedImage> thumbnail = decodeThumbnail(*source);
        ASSERT_TRUE(thumbnail) << container;
        EXPECT_EQ((ImageSize{thumbnail->width, thumbnail->height}), testCase.expected)
            << container << " " << testCase.width << "x" << testCase.height;
        // A uniform picture stays uniform: nothing is lost at the edges.
        const auto corner = pixelAt(*thumbnail, thumbnail->width - 1, thumbnail->height - 1);
        // JPEG may shift a colour slightly. For the lossless containers the averaging itself must
        // return a constant colour exactly, even at uneven ratios such as 97 to 23.
        const int tolerance = container == "jpeg" ? 3 : 0;
        EXPECT_NEAR(corner[0], 40, tolerance) << container;
        EXPECT_NEAR(corner[1], 160, tolerance) << container;
        EXPECT_NEAR(corner[2], 220, tolerance) << container;
        EXPECT_EQ(corner[3], 255) << container;
    }
}

TEST(Thumbnail, EachPixelIsTheAreaAverageOfWhatItCovers) {
    // One-pixel black and white stripes, 96 wide: each thumbnail pixel covers one of each.
    TestImage stripes(96, 96, {0, 0, 0});
    // The right and bottom edges passed to `fill` are exclusive, so this paints one column; the
    // odd columns turn white.
    for (int x = 1; x < 96; x += 2) stripes.fill(x, 0, x + 1, 96, {255, 255, 255});
    const std::optional<DecodedImage> thumbnail = decodeThumbnail(*createImageSource(testing::encodePng(stripes)));
    ASSERT_TRUE(thumbnail);
    ASSERT_EQ(thumbnail->width, 48);
    // (0 + 255) / 2 = 127.5, rounded up to 128. The stored values are averaged as they are;
    // averaging in linear light would give a much lighter grey.
    for (int x = 0; x < 48; ++x) EXPECT_EQ(pixelAt(*thumbnail, x, 20), (std::array<std::uint8_t, 4>{128, 128, 128, 255})) << x;

    // Halves that meet on a thumbnail pixel boundary stay pure on both sides.
    TestImage halves(96, 48, {255, 0, 0});
    // At a scale of 2, thumbnail pixel 23 covers columns 46 and 47 and pixel 24 covers 48 and 49,
    // so neither may pick up colour from the other half.
    halves.fill(48, 0, 96, 48, {0, 0, 255});
    const std::optional<DecodedImage> split = decodeThumbnail(*createImageSource(testing::encodePng(halves)));
    ASSERT_TRUE(split);
    EXPECT_EQ(pixelAt(*split, 23, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*split, 24, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST(Thumbnail, AveragesPremultipliedColoursSoTransparencyDoesNotBleedColour) {
    // Opaque red beside fully transparent "white": the average is half-transparent red, not pink.
    TestImage picture(96, 96, {255, 255, 255, 0});
    for (int x = 0; x < 96; x += 2) picture.fill(x, 0, x + 1, 96, {255, 0, 0});
    const std::optional<DecodedImage> thumbnail = decodeThumbnail(*createImageSource(testing::encodePng(picture)));
    ASSERT_TRUE(thumbnail);
    // Premultiplied, the two columns are (255, 0, 0, 255) and (0, 0, 0, 0), which average to 128
    // in red and alpha. Averaging the straight values would have let the hidden white raise green
    // and blue to 128.
    EXPECT_EQ(pixelAt(*thumbnail, 10, 10), (std::array<std::uint8_t, 4>{128, 0, 0, 128}));
}

TEST(DrawImageStretched, FillsTheWholeTargetAndIsExactAtTheSameSize) {
    DecodedImage image = rgbaImage(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 40}});
    std::array<std::uint8_t, 16> same{};
    drawImageStretched(image, same, 2, 2, 8);
    // The target starts out fully transparent, so compositing even the pixel with alpha 40 must
    // reproduce the source bytes without rounding loss.
    EXPECT_TRUE(std::equal(same.begin(), same.end(), image.pixels.begin()));

    // Stretched to 32 × 8: the corners keep their colours and the middle blends smoothly.
    DecodedImage halves = rgbaImage(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}});
    std::array<std::uint8_t, 32 * 8 * 4> target{};
    drawImageStretched(halves, target, 32, 8, 128);
    const auto at = [&](int x, int y) {
        const std::size_t offset = static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x) * 4;
        return std::array<std::uint8_t, 4>{target[offset], target[offset + 1], target[offset + 2], target[offset + 3]};
    };
    // The source has a single row, so each of the eight target rows must look the same at its
    // ends. Pure opaque edges mean that sampling past the source repeats its border pixel instead
    // of fading to transparent.
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(at(0, y), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(at(31, y), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
        EXPECT_EQ(at(15, y)[3], 255);
    }
    // Starts at 1 because each pixel is compared with its left neighbour; equal neighbours are
    // allowed.
    for (int x = 1; x < 32; ++x) EXPECT_LE(at(x, 3)[0], at(x - 1, 3)[0]) << "red falls off monotonically at " << x;
    // Column 15 lies just left of the middle. Picking the nearest source pixel would give pure red
    // there, so the presence of blue proves interpolation.
    EXPECT_GT(at(15, 0)[0], 0);
    EXPECT_GT(at(15, 0)[2], 0);
}

TEST(DrawImageStretched, CompositesSourceOverWhatIsAlreadyThere) {
    DecodedImage halfBlack = rgbaImage(1, 1, {{0, 0, 0, 128}});
    std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    drawImageStretched(halfBlack, white, 1, 1, 4);
    // Source over: the colour is 0 + 255 × (255 - 128) / 255 = 127, and the alpha is 128 + 127 =
    // 255.
    EXPECT_EQ(white, (std::array<std::uint8_t, 4>{127, 127, 127, 255}));

    DecodedImage clear = rgbaImage(1, 1, {{0, 0, 0, 0}});
    std::array<std::uint8_t, 4> kept{9, 8, 7, 200};
    drawImageStretched(clear, kept, 1, 1, 4);
    // A fully transparent source must leave the target bytes exactly as they were, including a
    // target that is itself translucent.
    EXPECT_EQ(kept, (std::array<std::uint8_t, 4>{9, 8, 7, 200}));
}

TEST(DrawImageStretched, RefusesTargetsItWouldOverrun) {
    const DecodedImage image = rgbaImage(1, 1, {{255, 255, 255, 255}});
    // A 32 × 32 target needs 32 × 4 = 128 bytes per row and 4096 in total; the first case offers
    // 4095 and the second a stride of 124.
    const struct {
        const char* name;
        std::size_t bufferBytes;
        int width, height;
        std::size_t stride;
    } cases[] = {{"buffer one byte short", 32 * 32 * 4 - 1, 32, 32, 128},
                 {"stride shorter than a row", 32 * 32 * 4, 32, 32, 124},
                 {"zero width", 64, 0, 4, 16},
                 {"negative height", 64, 4, -1, 16}};
    for (const auto& testCase : cases) {
        // Sixteen spare bytes follow the part that the function is told about, so writes just past
        // the end show up without leaving the vector.
        std::vector<std::uint8_t> buffer(testCase.bufferBytes + 16, 0);
        drawImageStretched(image, std::span(buffer).first(testCase.bufferBytes), testCase.width, testCase.height, testCase.stride);
        // The source is white, so any write leaves a non-zero byte. The whole buffer is checked: a
        // refusal must not paint even the rows that would have fitted.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) { return byte == 0; })) << testCase.name;
    }
}

}  // namespace
}  // namespace orvel::platform
