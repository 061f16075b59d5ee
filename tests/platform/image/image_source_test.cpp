/*
 * Checks that encoded files are recognised, decoded and laid out as the rest of the program
 * expects. Most tests encode a picture with known pixels, open it with createImageSource, decode
 * it with decodeFullImage and compare single pixels. A parameterised suite runs the common checks
 * over PNG, WebP, GIF and JPEG, while separate tests cover what is special to one format, such as
 * frame offsets, interlacing or CMYK. Damaged input is expected to yield an empty optional, except
 * for cut JPEGs, which may also decode in part.
 */
#include "platform/image/image_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "allocation_tracking.h"
#include "image_encoders.h"

namespace orvel::platform {
namespace {

using testing::TestImage;
using testing::TestPixel;

// A 32 × 24 picture with a different colour in each corner block, to see orientation and channel
// order (blocks of 8 so that JPEG keeps them apart).
TestImage cornersImage() {
    // No flip or rotation maps the corners onto themselves, swapping red and blue exchanges two of
    // them, and the unequal sides expose a mix-up of width and height.
    TestImage image(32, 24, {90, 90, 90});
    image.fill(0, 0, 8, 8, {255, 0, 0});
    image.fill(24, 0, 32, 8, {0, 255, 0});
    image.fill(0, 16, 8, 24, {0, 0, 255});
    image.fill(24, 16, 32, 24, {255, 255, 0});
    return image;
}

// Returns the four bytes in memory order, without regard to the image's layout, so a comparison
// with red, green, blue, alpha holds only for an image not yet converted to Cairo's order. The
// coordinates must be inside the image.
std::array<std::uint8_t, 4> pixelAt(const DecodedImage& image, int x, int y) {
    const std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// One row of the parameterised suite: how to make a file, and what should be recognised in it.
struct ContainerCase {
    const char* name;
    ImageContainer container;
    std::function<Bytes(const TestImage&)> encode;
    int tolerance;  // lossy containers come back approximately
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ContainerCase& value, std::ostream* os) { *os << value.name; }

// Needs no fixture state. Each TEST_P on this class runs once per container, including the one
// written below the instantiation.
class EachContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(EachContainer, IsRecognisedAndDecodesUprightInRgbaOrder) {
    const ContainerCase& testCase = GetParam();
    const Bytes bytes = testCase.encode(cornersImage());
    const std::optional<ImageSource> source = createImageSource(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->container, testCase.container);
    // The size is already known from the source, before any pixels are decoded.
    EXPECT_EQ(source->size, (ImageSize{32, 24}));

    const std::optional<DecodedImage> image = decodeFullImage(*source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 24);
    // 32 × 4 = 128: rows are expected without padding, so the buffer holds exactly 3072 bytes.
    EXPECT_EQ(image->stride, 128u);
    EXPECT_EQ(image->pixels.size(), 128u * 24u);
    EXPECT_EQ(image->layout, PixelLayout::rgbaPremultiplied);
    // The points lie inside their blocks rather than on an edge, where JPEG ringing would be
    // strongest; the last one checks the grey background.
    const struct {
        int x, y;
        std::array<int, 4> expected;
    } corners[] = {{3, 3, {255, 0, 0, 255}}, {28, 3, {0, 255, 0, 255}}, {3, 20, {0, 0, 255, 255}}, {28, 20, {255, 255, 0, 255}}, {16, 12, {90, 90, 90, 255}}};
    for (const auto& corner : corners) {
        const auto actual = pixelAt(*image, corner.x, corner.y);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(actual[channel], corner.expected[channel], testCase.tolerance)
                << testCase.name << " at " << corner.x << "," << corner.y << " channel " << channel;
        }
    }
}

// The GIF and JPEG encoders have further parameters with defaults, which a function pointer cannot
// supply, hence the lambdas. The last argument turns the case name into the test name, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Containers, EachContainer,
                         ::testing::Values(ContainerCase{"png", ImageContainer::png, testing::encodePng, 0},
                                           ContainerCase{"webp", ImageContainer::webp, testing::encodeWebpLossless, 0},
                                           ContainerCase{"gif", ImageContainer::gif, [](const TestImage& image) { return testing::encodeGif(image); }, 0},
                                           ContainerCase{"jpeg", ImageContainer::jpeg, [](const TestImage& image) { return testing::encodeJpeg(image); }, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG decodes into Cairo's order itself; every container must agree with decoding then converting.
void expectStraightCairoDecodeAsConverting(const Bytes& bytes) {
    // Both paths start from the same bytes, so the results must be equal without any tolerance,
    // even for JPEG. A failed ASSERT leaves only this helper, not the calling test.
    std::optional<DecodedImage> converted = decodeFullImage(bytes);
    ASSERT_TRUE(converted);
    convertToCairoArgb32(*converted);
    const std::optional<DecodedImage> straight = decodeFullImage(bytes, PixelLayout::cairoArgb32);
    ASSERT_TRUE(straight);
    EXPECT_EQ(*straight, *converted);
}

TEST_P(EachContainer, DecodesStraightIntoCairoOrderAsConvertingWould) {
    expectStraightCairoDecodeAsConverting(GetParam().encode(cornersImage()));
}

TEST(ImageSource, CmykAndGreyscaleJpegsDecodeStraightIntoCairoOrderAsConvertingWould) {
    // The corners' alpha of 255 is passed on as the K channel, so here the four JPEG components
    // are taken from all four channels of the picture.
    expectStraightCairoDecodeAsConverting(testing::encodeJpeg(cornersImage(), 95, TJSAMP_444, 0, TJPF_CMYK));
    // TJSAMP_GRAY stores only a brightness component, so the decoder has to produce the colour
    // channels itself.
    expectStraightCairoDecodeAsConverting(testing::encodeJpeg(TestImage(8, 8, {77, 77, 77}), 95, TJSAMP_GRAY));
}

TEST(ImageSource, RefusesBytesThatAreNotARecognisedImage) {
    const Bytes png = testing::encodePng(TestImage(4, 4));
    // The cases go from no bytes at all to headers that stop early. Twenty PNG bytes hold the
    // signature (8), the chunk's length and type (8) and the width (4), but not the height. The
    // empty GIF screen has all 13 bytes, signature plus screen descriptor, so its zero size is
    // what is on trial.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", bytesFromText("hello, world")},
        {"bmp", bytesFromText("BM\x36\0\0\0\0\0\0\0\x36\0\0\0")},
        {"riff that is not webp", bytesFromText("RIFF\x10\0\0\0WAVEfmt ")},
        {"png signature only", Bytes(png.begin(), png.begin() + 8)},
        {"png cut inside its header", Bytes(png.begin(), png.begin() + 20)},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF}},
        {"gif signature only", bytesFromText("GIF89a")},
        {"gif with an empty screen", bytesFromText(std::string("GIF89a\0\0\0\0\0\0\0", 13))},
        {"webp header only", bytesFromText("RIFF\x04\0\0\0WEBP")},
    };
    for (const auto& testCase : cases) {
        EXPECT_FALSE(createImageSource(testCase.bytes)) << testCase.name;
        // decodeFullImage is also called on the raw bytes, since it can be used without a source
        // and must refuse on its own.
        EXPECT_FALSE(decodeFullImage(testCase.bytes)) << testCase.name;
    }
}

TEST(ImageSource, ABrokenBodyAfterAGoodHeaderIsNoImage) {
    TestImage picture(20, 20, {10, 200, 30});
    Bytes png = testing::encodePng(picture);
    // The subtraction is unsigned, so the encoded picture has to be longer than 200 bytes; keep
    // this in mind when making it smaller.
    png.resize(png.size() - 200);  // the pixel data ends early
    Bytes corruptPng = testing::encodePng(picture);
    corruptPng[40] ^= 0xFF;  // inside IDAT: its CRC no longer matches
    Bytes gif = testing::encodeGif(picture);
    gif.resize(gif.size() - 10);
    Bytes webp = testing::encodeWebpLossless(picture);
    webp.resize(webp.size() - 8);
    for (const Bytes* bytes : {&png, &corruptPng, &gif, &webp}) {
        const std::optional<ImageSource> source = createImageSource(*bytes);
        // Damage may be noticed at either stage. A refusal by createImageSource is fine, but once
        // a source exists, neither the full decode nor the thumbnail may pass off a partial
        // picture as a whole one.
        if (source) {
            EXPECT_FALSE(decodeFullImage(*source));
            EXPECT_FALSE(decodeThumbnail(*source));
        }
    }
}

// libjpeg's default reaction to a fatal error is to exit the process, so getting to the end of the
// loop is the main check. The progressive, subsampled file spreads its data over several scans, so
// the cuts fall in many different decoding states.
TEST(ImageSource, ATruncatedJpegNeverEndsTheProcess) {
    const Bytes whole = testing::encodeJpeg(TestImage(64, 64, {200, 30, 30}), 90, TJSAMP_420, TJFLAG_PROGRESSIVE);
    // Starts with an empty file and cuts every seventh byte, which samples headers, tables and
    // scans without decoding at every length.
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        if (const std::optional<ImageSource> source = createImageSource(part)) {
            const std::optional<DecodedImage> image = decodeFullImage(*source);
            // A cut JPEG may be refused or come back partly filled, but a returned image must have
            // its full buffer of 64 × 64 × 4 bytes.
            if (image) {
                EXPECT_EQ(image->pixels.size(), 64u * 64u * 4u);
            }
            (void)decodeThumbnail(*source);
        }
    }
}

TEST(ImageSource, StraightAlphaIsPremultiplied) {
    TestImage picture(3, 1);
    picture.at(0, 0) = {200, 100, 50, 128};
    picture.at(1, 0) = {255, 255, 255, 0};
    picture.at(2, 0) = {10, 20, 30, 255};
    // 200 × 128 / 255 = 100.4, so 100; likewise 100 becomes 50 and 50 becomes 25. Alpha 0 clears
    // the colour, and alpha 255 leaves it unchanged. PNG and WebP are used because JPEG has no
    // alpha and GIF knows only fully on or off.
    const std::array<std::uint8_t, 4> expected[] = {{100, 50, 25, 128}, {0, 0, 0, 0}, {10, 20, 30, 255}};
    for (const Bytes& bytes : {testing::encodePng(picture), testing::encodeWebpLossless(picture)}) {
        const std::optional<DecodedImage> image = decodeFullImage(bytes);
        ASSERT_TRUE(image);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(*image, x, 0), expected[x]) << "pixel " << x;
    }
}

TEST(ImageSource, GifFirstFrameLandsAtItsOffsetOnATransparentCanvas) {
    TestImage frame(2, 2, {0, 0, 255});
    frame.at(1, 1) = {0, 0, 0, 0};  // the transparent index
    // A 2 × 2 frame at (2, 1) covers columns 2 and 3 and rows 1 and 2 of the 5 × 4 screen. Its
    // transparent pixel (1, 1) lands at (3, 2).
    const std::optional<DecodedImage> image = decodeFullImage(testing::encodeGif(frame, {.left = 2, .top = 1}, 5, 4));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 5);
    ASSERT_EQ(image->height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Everything outside the frame, and the frame's own transparent pixel, must be all
            // zeros rather than the palette's background colour with full alpha.
            const bool opaque = (x == 2 || x == 3) && (y == 1 || y == 2) && !(x == 3 && y == 2);
            EXPECT_EQ(pixelAt(*image, x, y), (opaque ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{}))
                << x << "," << y;
        }
    }
}

TEST(ImageSource, InterlacedGifRowsComeBackInPictureOrder) {
    TestImage picture(1, 11);
    // Each row gets its own red value, up to 200, so a misplaced row can be identified. Stored
    // second, row 8 would show up as 160 in row 1 if the interlacing were ignored.
    for (int y = 0; y < 11; ++y) picture.at(0, y) = {static_cast<std::uint8_t>(y * 20), 0, 0};
    const std::optional<DecodedImage> image = decodeFullImage(testing::encodeGif(picture, {.interlaced = true}));
    ASSERT_TRUE(image);
    for (int y = 0; y < 11; ++y) EXPECT_EQ(pixelAt(*image, 0, y)[0], y * 20) << "row " << y;
}

TEST(ImageSource, CmykJpegComesBackAsRgb) {
    // TurboJPEG takes CMYK as stored in Adobe files: inverted, 255 means no ink.
    const TestImage noCyanFullMagentaAndYellow(16, 16, {255, 0, 0, 255});
    const Bytes bytes = testing::encodeJpeg(noCyanFullMagentaAndYellow, 95, TJSAMP_444, 0, TJPF_CMYK);
    // Separates an encoder that cannot handle CMYK from a decoder that gets it wrong.
    ASSERT_FALSE(bytes.empty());
    const std::optional<DecodedImage> image = decodeFullImage(bytes);
    ASSERT_TRUE(image);
    const auto pixel = pixelAt(*image, 8, 8);
    EXPECT_NEAR(pixel[0], 255, 3);
    EXPECT_NEAR(pixel[1], 0, 3);
    EXPECT_NEAR(pixel[2], 0, 3);
    EXPECT_EQ(pixel[3], 255);
}

TEST(ImageSource, GreyscaleJpegComesBackAsOpaqueGrey) {
    const Bytes bytes = testing::encodeJpeg(TestImage(8, 8, {77, 77, 77}), 95, TJSAMP_GRAY);
    const std::optional<DecodedImage> image = decodeFullImage(bytes);
    ASSERT_TRUE(image);
    const auto pixel = pixelAt(*image, 4, 4);
    EXPECT_NEAR(pixel[0], 77, 2);
    // The brightness may be off by a little, but the three channels come from one sample and so
    // must be identical.
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
    EXPECT_EQ(pixel[3], 255);
}

TEST(CairoConversion, PixelsBecomeNativeEndianArgbWords) {
    // The first pixel is valid premultiplied data, since no colour exceeds its alpha of 40; the
    // layout keeps its default until converted.
    DecodedImage image{.width = 2, .height = 1, .stride = 8, .pixels = {10, 20, 30, 40, 1, 2, 3, 255}};
    convertToCairoArgb32(image);
    EXPECT_EQ(image.layout, PixelLayout::cairoArgb32);
    std::uint32_t words[2];
    // Copying into words reads the pixels in the machine's own byte order, so the expected values
    // hold on either endianness.
    std::memcpy(words, image.pixels.data(), sizeof words);
    // Alpha 40 is 0x28, followed by 10, 20 and 30 as 0A, 14 and 1E. On a little-endian machine the
    // bytes in memory are 1E 14 0A 28.
    EXPECT_EQ(words[0], 0x280A141Eu);
    EXPECT_EQ(words[1], 0xFF010203u);
    // The layout field tells the function that the work is done. Without that check a second pass
    // would rearrange the channels again.
    convertToCairoArgb32(image);  // already converted: unchanged
    std::memcpy(words, image.pixels.data(), sizeof words);
    EXPECT_EQ(words[0], 0x280A141Eu);
}

}  // namespace
}  // namespace orvel::platform

namespace orvel::platform {
namespace {

TEST(ImageSource, AnimatedWebpFirstFrameLandsAtItsOffsetOnATransparentCanvas) {
    // Left and top differ, so swapping them would move the blue square; both are even, as the
    // encoder needs.
    const Bytes bytes = testing::encodeAnimatedWebpFrame(testing::TestImage(2, 2, {0, 0, 255}), 2, 4, 6, 7);
    const std::optional<ImageSource> source = createImageSource(bytes);
    ASSERT_TRUE(source);
    // The reported size is the canvas, not the 2 × 2 frame.
    EXPECT_EQ(source->size, (ImageSize{6, 7}));
    const std::optional<DecodedImage> image = decodeFullImage(*source);
    ASSERT_TRUE(image);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The frame covers columns 2 and 3 and rows 4 and 5; the rest of the canvas must stay
            // transparent black.
            const bool inFrame = (x == 2 || x == 3) && (y == 4 || y == 5);
            const std::uint8_t* pixel = image->pixels.data() + static_cast<std::size_t>(y) * image->stride + static_cast<std::size_t>(x) * 4;
            EXPECT_EQ((std::array<std::uint8_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (inFrame ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{}))
                << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace orvel::platform
