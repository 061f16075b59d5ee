#include "artwork/artwork_palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "platform/image/image_encoders.h"
#include "platform/system/bytes.h"
#include "support/png_writer.h"

namespace orvel {
namespace {

using platform::Bytes;
using testing::TestImage;
using testing::TestPixel;

constexpr TestPixel red{255, 0, 0};
constexpr TestPixel blue{0, 0, 255};
constexpr TestPixel clear{0, 0, 0, 0};

ArtworkPalette::RGB rgb(double red, double green, double blue) { return {red / 255, green / 255, blue / 255}; }
ArtworkPalette::RGB rgb(TestPixel pixel) { return rgb(pixel.red, pixel.green, pixel.blue); }

// The mean of `major` over the first `majorRows` rows and `minor` over the rest, in 0…1.
ArtworkPalette::RGB mix(TestPixel major, int majorRows, TestPixel minor) {
    const double majorShare = majorRows / 32.0;
    const auto channel = [&](std::uint8_t a, std::uint8_t b) { return (majorShare * a + (1 - majorShare) * b) / 255; };
    return {channel(major.red, minor.red), channel(major.green, minor.green), channel(major.blue, minor.blue)};
}

// A 32 × 32 artwork, the sample grid's own size, so that sampling sees exactly these pixels.
TestImage rows(std::initializer_list<std::pair<int, TestPixel>> bands) {
    TestImage image(32, 32);
    int top = 0;
    for (const auto& [count, pixel] : bands) {
        image.fill(0, top, 32, top + count, pixel);
        top += count;
    }
    return image;
}

// A 32 × 32 artwork of runs of pixels, row by row, which the sample sees as they are.
TestImage pixelRuns(std::initializer_list<std::pair<int, TestPixel>> runs) {
    TestImage image(32, 32);
    std::size_t next = 0;
    for (const auto& [count, pixel] : runs) {
        for (int index = 0; index < count; ++index) image.pixels.at(next++) = pixel;
    }
    return image;
}

void expectColour(const ArtworkPalette::RGB& actual, const ArtworkPalette::RGB& expected, const std::string& what,
                  double tolerance = 1e-9) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << what << " red";
    EXPECT_NEAR(actual.green, expected.green, tolerance) << what << " green";
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what << " blue";
}

struct PaletteCase {
    const char* name;
    std::function<TestImage()> image;
    ArtworkPalette::RGB primary;
    ArtworkPalette::RGB secondary;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PaletteCase& value, std::ostream* os) { *os << value.name; }

class PaletteRules : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteRules, GiveTheExpectedColours) {
    const PaletteCase& testCase = GetParam();
    const std::optional<ArtworkPalette> palette = extractArtworkPalette(testing::encodePng(testCase.image()));
    ASSERT_TRUE(palette);
    expectColour(palette->primary, testCase.primary, "primary");
    expectColour(palette->secondary, testCase.secondary, "secondary");
}

// Threshold pixels sit in a quarter of the picture beside blue: when they are bucketed they are
// the secondary (their hue is far from blue's); when rejected the secondary is the average.
PaletteCase besideBlue(const char* name, TestPixel pixel, bool bucketed) {
    return {name, [pixel] { return rows({{24, blue}, {8, pixel}}); }, rgb(blue), bucketed ? rgb(pixel) : mix(blue, 24, pixel)};
}

INSTANTIATE_TEST_SUITE_P(
    Uniform, PaletteRules,
    ::testing::Values(PaletteCase{"red", [] { return TestImage(32, 32, red); }, rgb(red), rgb(red)},
                      PaletteCase{"white", [] { return TestImage(32, 32, {255, 255, 255}); }, rgb(255, 255, 255), rgb(255, 255, 255)},
                      PaletteCase{"black", [] { return TestImage(32, 32, {0, 0, 0}); }, rgb(0, 0, 0), rgb(0, 0, 0)},
                      PaletteCase{"transparent", [] { return TestImage(32, 32, {255, 255, 255, 0}); }, rgb(0, 0, 0), rgb(0, 0, 0)},
                      PaletteCase{"midGrey", [] { return TestImage(32, 32, {128, 128, 128}); }, rgb(128, 128, 128), rgb(128, 128, 128)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Thresholds, PaletteRules,
    ::testing::Values(besideBlue("darkest26", {26, 0, 0}, true), besideBlue("tooDark25", {25, 0, 0}, false),
                      besideBlue("grey229", {229, 229, 229}, true), besideBlue("grey230", {230, 230, 230}, false),
                      besideBlue("paleYellow229", {255, 255, 229}, true), besideBlue("paleYellow230", {255, 255, 230}, false)),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Layouts, PaletteRules,
    ::testing::Values(
        // Transparent pixels are never bucketed but count as black in the average.
        PaletteCase{"transparentLeftHalf",
                    [] { return TestImage(32, 32, red).fill(0, 0, 16, 32, clear); }, rgb(red), {0.5, 0, 0}},
        // Hues 0.98 and 0.03 are 0.05 apart around the circle, so the second is not different enough…
        PaletteCase{"hueWrapsAround", [] { return rows({{24, {255, 0, 31}}, {8, {255, 46, 0}}}); }, rgb(255, 0, 31),
                    mix({255, 0, 31}, 24, {255, 46, 0})},
        // …while hue 0.1 is 0.12 away from 0.98.
        PaletteCase{"hueFartherThanTheSeparation", [] { return rows({{24, {255, 0, 31}}, {8, {255, 153, 0}}}); }, rgb(255, 0, 31),
                    rgb(255, 153, 0)},
        PaletteCase{"sameHueMuchDarker", [] { return rows({{24, red}, {8, {128, 0, 0}}}); }, rgb(red), rgb(128, 0, 0)},
        PaletteCase{"sameHueSlightlyDarker", [] { return rows({{24, red}, {8, {200, 0, 0}}}); }, rgb(red), mix(red, 24, {200, 0, 0})},
        // Hue 0.05 and value 0.1 away from the primary: skipped, and the walk goes on to blue…
        PaletteCase{"closeClusterThenBlue", [] { return rows({{20, red}, {8, {230, 69, 0}}, {4, blue}}); }, rgb(red), rgb(blue)},
        // …or, with nothing after it, falls back to the average.
        PaletteCase{"closeClusterOnly", [] { return rows({{24, red}, {8, {230, 69, 0}}}); }, rgb(red), mix(red, 24, {230, 69, 0})},
        // Saturation weighs in: fewer red pixels outscore more grey ones.
        PaletteCase{"saturationOutweighsCount", [] { return rows({{22, {128, 128, 128}}, {10, red}}); }, rgb(red), rgb(128, 128, 128)},
        // Buckets are keyed on the top four bits of each byte: these two share bucket 0xACE…
        PaletteCase{"sameBucketIsAveraged", [] { return rows({{16, {0xAB, 0xCD, 0xEF}}, {16, {0xA0, 0xC0, 0xE0}}}); },
                    rgb(0xA5 + 0.5, 0xC6 + 0.5, 0xE7 + 0.5), rgb(0xA5 + 0.5, 0xC6 + 0.5, 0xE7 + 0.5)},
        // …these two do not, so the larger one is the primary as it is.
        PaletteCase{"neighbouringBucketsStayApart", [] { return rows({{24, {0xAF, 0x10, 0x10}}, {8, {0xB0, 0x10, 0x10}}}); },
                    rgb(0xAF, 0x10, 0x10), mix({0xAF, 0x10, 0x10}, 24, {0xB0, 0x10, 0x10})},
        // The walk passes four reds too close to the primary, ranked by their counts, to the
        // best-scored of the rest (green), though blue was met first.
        PaletteCase{"walkPastFourCloseBuckets",
                    [] {
                        return pixelRuns({{30, blue}, {400, red}, {200, {239, 0, 0}}, {150, {255, 16, 0}}, {100, {255, 0, 16}}, {80, {255, 32, 0}},
                                          {64, {0, 255, 0}}});
                    },
                    rgb(red), rgb(0, 255, 0)},
        // Equal scores keep the order in which the buckets were first met (row by row).
        PaletteCase{"tieGoesToTheFirstMet", [] { return TestImage(32, 32, {0, 255, 0}).fill(16, 0, 32, 32, blue); }, rgb(0, 255, 0),
                    rgb(blue)},
        PaletteCase{"tieGoesToTheFirstMetMirrored", [] { return TestImage(32, 32, blue).fill(16, 0, 32, 32, {0, 255, 0}); }, rgb(blue),
                    rgb(0, 255, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractArtworkPalette, BytesThatAreNotAnImageGiveNoPalette) {
    Bytes truncated = testing::encodePng(TestImage(32, 32, red));
    truncated.resize(truncated.size() / 2);
    for (const Bytes& bytes : {Bytes{}, platform::bytesFromText("not an image"), truncated}) {
        EXPECT_FALSE(extractArtworkPalette(bytes));
    }
}

TEST(ExtractArtworkPalette, LargerArtworkIsSampledThroughTheThumbnail) {
    // Three red quadrants and a blue one; the resampled seam is a minority, though a few of its
    // pixels fall into the red and blue buckets.
    TestImage quadrants(64, 64, red);
    quadrants.fill(32, 32, 64, 64, blue);
    const std::optional<ArtworkPalette> png = extractArtworkPalette(testing::encodePng(quadrants));
    ASSERT_TRUE(png);
    expectColour(png->primary, rgb(red), "primary", 2 / 255.0);
    expectColour(png->secondary, rgb(blue), "secondary", 2 / 255.0);

    const TestImage uniform(640, 640, {40, 160, 220});
    for (const Bytes& bytes : {testing::encodeJpeg(uniform, 90, TJSAMP_420), testing::encodeWebpLossless(uniform), testing::encodeGif(uniform)}) {
        const std::optional<ArtworkPalette> palette = extractArtworkPalette(bytes);
        ASSERT_TRUE(palette);
        EXPECT_NEAR(palette->primary.red, 40 / 255.0, 3 / 255.0);
        EXPECT_NEAR(palette->primary.green, 160 / 255.0, 3 / 255.0);
        EXPECT_NEAR(palette->primary.blue, 220 / 255.0, 3 / 255.0);
    }
}

TEST(ColourConversions, RgbToHsvFollowsTheHueRule) {
    const struct {
        double red, green, blue;
        HSVColor expected;
    } cases[] = {
        {1, 0, 0, {0, 1, 1}},
        {0, 1, 0, {1.0 / 3, 1, 1}},
        {0, 0, 1, {2.0 / 3, 1, 1}},
        {1, 1, 0, {1.0 / 6, 1, 1}},
        {1, 0, 1, {5.0 / 6, 1, 1}},     // red is largest and green < blue: the negative hue wraps
        {1, 0, 0.5, {11.0 / 12, 1, 1}},
        {0, 0, 0, {0, 0, 0}},
        {0.5, 0.5, 0.5, {0, 0, 0.5}},
        {0.5, 0.25, 0.25, {0, 0.5, 0.5}},
        {1, 1, 1, {0, 0, 1}},
    };
    for (const auto& testCase : cases) {
        const HSVColor hsv = rgbToHSV(testCase.red, testCase.green, testCase.blue);
        EXPECT_NEAR(hsv.hue, testCase.expected.hue, 1e-12) << testCase.red << "," << testCase.green << "," << testCase.blue;
        EXPECT_NEAR(hsv.saturation, testCase.expected.saturation, 1e-12);
        EXPECT_NEAR(hsv.value, testCase.expected.value, 1e-12);
        EXPECT_GE(hsv.hue, 0);
        EXPECT_LT(hsv.hue, 1);
    }
}

TEST(ColourConversions, HsvToRgbCoversEverySectorAndTheFullTurn) {
    const struct {
        double hue, saturation, value;
        ArtworkPalette::RGB expected;
    } cases[] = {
        {0, 1, 1, {1, 0, 0}},        {1.0 / 6, 1, 1, {1, 1, 0}},  {2.0 / 6, 1, 1, {0, 1, 0}},
        {3.0 / 6, 1, 1, {0, 1, 1}},  {4.0 / 6, 1, 1, {0, 0, 1}},  {5.0 / 6, 1, 1, {1, 0, 1}},
        {1, 1, 1, {1, 0, 0}},        {0.5, 0, 0.3, {0.3, 0.3, 0.3}},  {1.25, 1, 1, {0.5, 1, 0}},
        {-0.25, 1, 1, {0, 0, 0}},  // outside the turn below zero: no sector, only the offset (0 here)
        // The background's darkened red and the accent's light tint of pure red.
        {0, 0.85, 0.42, {0.42, 0.063, 0.063}}, {0, 0.7, 0.16, {0.16, 0.048, 0.048}}, {0, 0.55, 1, {1, 0.45, 0.45}},
    };
    for (const auto& testCase : cases) {
        const ArtworkPalette::RGB colour = hsvToRGB(testCase.hue, testCase.saturation, testCase.value);
        expectColour(colour, testCase.expected, "hue " + std::to_string(testCase.hue));
    }
}

TEST(ColourConversions, HsvToRgbTakesAnyHueWithoutOverflow) {
    // Saturation and value 0.5: every channel lies between the offset 0.25 and the value 0.5.
    for (const double hue : {1e300, -1e300, 123456789.4}) {
        const ArtworkPalette::RGB colour = hsvToRGB(hue, 0.5, 0.5);
        for (const double channel : {colour.red, colour.green, colour.blue}) {
            EXPECT_GE(channel, 0.25) << hue;
            EXPECT_LE(channel, 0.5) << hue;
        }
    }
    // No sector at all: only the offset.
    for (const double hue : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(hsvToRGB(hue, 0.5, 0.5), (ArtworkPalette::RGB{0.25, 0.25, 0.25})) << hue;
    }
}

TEST(ColourConversions, RoundTripOverAGridOfColours) {
    for (int red = 0; red <= 255; red += 15) {
        for (int green = 0; green <= 255; green += 15) {
            for (int blue = 0; blue <= 255; blue += 15) {
                const HSVColor hsv = rgbToHSV(red / 255.0, green / 255.0, blue / 255.0);
                expectColour(hsvToRGB(hsv.hue, hsv.saturation, hsv.value), rgb(red, green, blue),
                             std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
            }
        }
    }
}

}  // namespace
}  // namespace orvel
