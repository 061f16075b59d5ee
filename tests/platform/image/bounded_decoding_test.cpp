#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "allocation_tracking.h"
#include "image_encoders.h"
#include "platform/image/image_resample.h"
#include "platform/image/image_source.h"
#include "platform/image/remembered_images.h"

namespace orvel::platform {
namespace {

using image_decoding::boundedSize;
using image_decoding::resampleImage;
using image_decoding::ResampleFilter;

testing::TestImage gradient(int width, int height) {
    testing::TestImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at(x, y) = {static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height),
                              static_cast<std::uint8_t>(60 + (x + y) * 120 / (width + height)), 255};
        }
    }
    return image;
}

// A temporary folder for jpegtran's files, removed afterwards.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-jpeg-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// A scan script (jpegtran takes at most 100 scans) with the DC coefficients in one scan and
// every component's AC coefficients in bands of two: 97 scans.
std::string bandedScansScript() {
    std::string script = "0,1,2: 0-0, 0, 0;\n";
    for (int component = 0; component < 3; ++component) {
        for (int first = 1; first <= 63; first += 2) {
            script += std::to_string(component) + ": " + std::to_string(first) + "-" + std::to_string(std::min(first + 1, 63)) +
                      ", 0, 0;\n";
        }
    }
    return script;
}

// The segment offsets of the start-of-scan markers and of the end-of-image marker.
std::vector<std::size_t> scanOffsets(const Bytes& jpeg, std::size_t& end) {
    std::vector<std::size_t> offsets;
    std::size_t position = 2;
    bool inScan = false;
    while (position + 1 < jpeg.size()) {
        if (jpeg[position] != 0xFF || jpeg[position + 1] == 0x00 || (jpeg[position + 1] >= 0xD0 && jpeg[position + 1] <= 0xD7)) {
            position += inScan && jpeg[position] == 0xFF ? 2 : 1;
            continue;
        }
        if (jpeg[position + 1] == 0xD9) break;
        if (jpeg[position + 1] == 0xDA) {
            offsets.push_back(position);
            inScan = true;
        }
        position += 2 + ((static_cast<std::size_t>(jpeg[position + 2]) << 8) | jpeg[position + 3]);
    }
    end = position;
    return offsets;
}

// The hostile file: a progressive JPEG whose AC scans are sent again `repeats` more times. The
// decoder only warns about scans that repeat a coefficient, and decodes each one in full.
Bytes withRepeatedScans(const Bytes& jpeg, int repeats) {
    std::size_t end = 0;
    const std::vector<std::size_t> offsets = scanOffsets(jpeg, end);
    if (offsets.size() < 2) return {};
    Bytes result(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int repeat = 0; repeat < repeats; ++repeat) {
        result.insert(result.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(offsets[1]), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    }
    result.insert(result.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return result;
}

// `baseline` rewritten by jpegtran as a progressive file: with the given scan script, or with
// jpegtran's own (ten scans) when it is empty.
Bytes progressive(const Bytes& baseline, const std::string& script = {}) {
    ScratchFolder scratch;
    const auto input = scratch.path / "in.jpg";
    const auto output = scratch.path / "out.jpg";
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(baseline.data()), static_cast<std::streamsize>(baseline.size()));
    std::string command = "jpegtran ";
    if (script.empty()) {
        command += "-progressive";
    } else {
        std::ofstream(scratch.path / "scans.txt") << script;
        command += "-scans '" + (scratch.path / "scans.txt").string() + "'";
    }
    command += " -outfile '" + output.string() + "' '" + input.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream file(output, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

int scanCount(const Bytes& jpeg) {
    int scans = 0;
    for (std::size_t index = 0; index + 1 < jpeg.size(); ++index) scans += jpeg[index] == 0xFF && jpeg[index + 1] == 0xDA;
    return scans;
}

int largestDifference(const DecodedImage& left, const DecodedImage& right) {
    int largest = 0;
    for (std::size_t index = 0; index < std::min(left.pixels.size(), right.pixels.size()); ++index) {
        largest = std::max(largest, std::abs(left.pixels[index] - right.pixels[index]));
    }
    return largest;
}

// Reducing while reading gives what reducing the full decode gives, for every container.
TEST(BoundedDecoding, AReducedDecodeIsTheAreaAverageOfTheWholeImage) {
    const testing::TestImage picture = gradient(300, 200);
    testing::TestImage translucent = picture;
    for (int y = 0; y < translucent.height; ++y) {
        for (int x = 0; x < translucent.width; ++x) translucent.at(x, y).alpha = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    }
    struct Case {
        const char* name;
        Bytes bytes;
        int tolerance;  // DCT scaling rounds differently from averaging decoded pixels
    };
    const Case cases[] = {
        {"png", testing::encodePng(picture), 1},
        // The sample types that are widened here rather than by libspng, against libspng's own
        // conversion in the whole decode.
        {"png rgb", testing::encodePngAs(picture, SPNG_COLOR_TYPE_TRUECOLOR, 8), 1},
        {"png grey", testing::encodePngAs(picture, SPNG_COLOR_TYPE_GRAYSCALE, 8), 1},
        {"png grey and alpha", testing::encodePngAs(translucent, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8), 1},
        {"png 16-bit rgb", testing::encodePngAs(picture, SPNG_COLOR_TYPE_TRUECOLOR, 16, 0xC7), 1},
        {"png 16-bit rgba", testing::encodePngAs(translucent, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 0x3A), 1},
        {"png 16-bit grey", testing::encodePngAs(picture, SPNG_COLOR_TYPE_GRAYSCALE, 16, 0xFF), 1},
        {"jpeg", testing::encodeJpeg(picture, 95), 6},
        {"progressive jpeg", testing::encodeJpeg(picture, 95, TJSAMP_420, TJFLAG_PROGRESSIVE), 8},
        {"webp", testing::encodeWebpLossless(picture), 1},
        {"gif", testing::encodeGif(picture), 1},
        {"interlaced gif", testing::encodeGif(picture, {.interlaced = true}), 1},
    };
    for (const Case& testCase : cases) {
        const std::optional<ImageSource> source = createImageSource(testCase.bytes);
        ASSERT_TRUE(source) << testCase.name;
        const std::optional<DecodedImage> reduced = decodeImageWithin(*source, 64);
        ASSERT_TRUE(reduced) << testCase.name;
        EXPECT_EQ((ImageSize{reduced->width, reduced->height}), (ImageSize{64, 43})) << testCase.name;
        const std::optional<DecodedImage> whole = decodeFullImage(*source);
        ASSERT_TRUE(whole);
        const std::optional<DecodedImage> expected = resampleImage(*whole, {64, 43}, ResampleFilter::areaAverage);
        ASSERT_TRUE(expected);
        EXPECT_LE(largestDifference(*reduced, *expected), testCase.tolerance) << testCase.name;
        // An image already within the side comes back whole.
        const std::optional<DecodedImage> unreduced = decodeImageWithin(*source, 300);
        ASSERT_TRUE(unreduced);
        EXPECT_EQ(unreduced->width, 300) << testCase.name;
    }
}

// `png` with its image data cut into IDAT chunks of at most `piece` bytes.
Bytes withImageDataIn(const Bytes& png, std::size_t piece) {
    const auto readLength = [&](std::size_t at) {
        return static_cast<std::size_t>(png[at]) << 24 | static_cast<std::size_t>(png[at + 1]) << 16 |
               static_cast<std::size_t>(png[at + 2]) << 8 | png[at + 3];
    };
    const auto appendChunk = [](Bytes& out, const char* type, const std::uint8_t* data, std::size_t length) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + length);
        const auto crc = static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    Bytes imageData;
    Bytes out(png.begin(), png.begin() + 8);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = readLength(at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IDAT") {
            imageData.insert(imageData.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                             png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        } else {
            if (type == "IEND") {
                for (std::size_t offset = 0; offset < imageData.size(); offset += piece) {
                    appendChunk(out, "IDAT", imageData.data() + offset, std::min(piece, imageData.size() - offset));
                }
            }
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        }
        at += 12 + length;
    }
    return out;
}

// Rows reduced as they are read come from the image data however it is cut into chunks (the
// zlib header split too), and damaged or missing image data gives no image rather than a partial one.
TEST(BoundedDecoding, AReducedPngReadsItsImageDataInAnyChunksAndRefusesDamage) {
    const Bytes original = testing::encodePngAs(gradient(300, 200), SPNG_COLOR_TYPE_TRUECOLOR, 16, 0x55);
    const std::optional<DecodedImage> expected = decodeImageWithin(*createImageSource(original), 64);
    ASSERT_TRUE(expected);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{997}, std::size_t{1} << 20}) {
        const Bytes split = withImageDataIn(original, piece);
        const std::optional<ImageSource> source = createImageSource(split);
        ASSERT_TRUE(source) << piece;
        EXPECT_EQ(decodeImageWithin(*source, 64), expected) << piece;
    }
    const Bytes split = withImageDataIn(original, 997);
    const std::size_t firstData = split.size() - 12 - 997 * 2;  // inside a chunk of image data near the end
    Bytes damaged = split;
    damaged[firstData] ^= 0x10;
    Bytes truncated = withImageDataIn(original, 997);
    truncated.erase(truncated.end() - 12 - 997 - 12, truncated.end() - 12);  // the last chunks of image data
    for (const Bytes* bytes : {&damaged, &truncated}) {
        const std::optional<ImageSource> source = createImageSource(*bytes);
        ASSERT_TRUE(source);
        EXPECT_FALSE(decodeImageWithin(*source, 64));
    }
}

TEST(BoundedDecoding, BoundedSizeKeepsTheAspectRatioAndNeverEnlarges) {
    EXPECT_EQ(boundedSize({8192, 4882}, 1024), (ImageSize{1024, 610}));
    EXPECT_EQ(boundedSize({4882, 8192}, 1024), (ImageSize{610, 1024}));
    EXPECT_EQ(boundedSize({8192, 1}, 1024), (ImageSize{1024, 1}));
    EXPECT_EQ(boundedSize({640, 640}, 1024), (ImageSize{640, 640}));
    EXPECT_EQ(boundedSize({640, 640}, 0), (ImageSize{640, 640}));
}

// A progressive file's every scan is a pass over all of its coefficients, whatever size it is
// decoded at: many scans over many pixels are refused before the first is decoded, while the
// same scans over a small picture and the usual ten over a large one decode.
TEST(BoundedDecoding, AProgressiveJpegIsBoundedByItsScansTimesItsPixels) {
    struct Case {
        const char* name;
        int width, height;
        bool manyScans;
        bool decodes;
    };
    const Case cases[] = {
        {"many scans over 4 megapixels", 2560, 1600, true, false},
        {"many scans over a small picture", 200, 150, true, true},
        {"ten scans over 4 megapixels", 2560, 1600, false, true},
    };
    for (const Case& testCase : cases) {
        const Bytes baseline = testing::encodeJpeg(gradient(testCase.width, testCase.height), 90, TJSAMP_420);
        const Bytes bytes = testCase.manyScans ? withRepeatedScans(progressive(baseline, bandedScansScript()), 5) : progressive(baseline);
        ASSERT_FALSE(bytes.empty()) << testCase.name;
        if (testCase.manyScans) {
            ASSERT_GT(scanCount(bytes), 499) << testCase.name;
        }
        const std::optional<ImageSource> source = createImageSource(bytes);
        ASSERT_TRUE(source) << testCase.name;
        EXPECT_EQ(decodeImageWithin(*source, largestDrawnPictureSide).has_value(), testCase.decodes) << testCase.name;
        EXPECT_EQ(decodeThumbnail(*source).has_value(), testCase.decodes) << testCase.name;
        EXPECT_EQ(decodeFullImage(*source).has_value(), testCase.decodes) << testCase.name;
    }
}

// A progressive file's coefficients are held for the whole image at full size: 6 bytes a pixel at
// 4:4:4. Files whose coefficients pass the budget (48 MiB, 2896 × 2896 at 4:4:4) are refused,
// while a baseline file of the same size streams through.
TEST(BoundedDecoding, AProgressiveJpegWhoseCoefficientsExceedTheBudgetIsRefused) {
    struct Case {
        const char* name;
        int width, height;
        int flags;
        bool decodes;
    };
    const Case cases[] = {
        {"progressive, at the budget", 2896, 2896, TJFLAG_PROGRESSIVE, true},
        {"progressive, one block column over", 2904, 2896, TJFLAG_PROGRESSIVE, false},
        {"baseline, over the budget's size", 2904, 2896, 0, true},
    };
    for (const Case& testCase : cases) {
        const Bytes bytes = testing::encodeJpeg(gradient(testCase.width, testCase.height), 80, TJSAMP_444, testCase.flags);
        const std::optional<ImageSource> source = createImageSource(bytes);
        ASSERT_TRUE(source) << testCase.name;
        EXPECT_EQ(decodeImageWithin(*source, largestDrawnPictureSide).has_value(), testCase.decodes) << testCase.name;
        EXPECT_EQ(decodeThumbnail(*source).has_value(), testCase.decodes) << testCase.name;
    }
}

// A few bytes claiming a picture near the pixel limit cost the picture at its drawn size and one
// row, not the claimed size; the failure is remembered, so the next request decodes nothing.
TEST(RememberedImages, ATinyPngClaimingAHugePictureCostsLittleAndOnlyOnce) {
    const Bytes claiming = testing::pngWithHeader(8192, 4096);
    ASSERT_LT(claiming.size(), 80u);
    ASSERT_TRUE(createImageSource(claiming));
    const std::uint64_t before = rememberedImageDecodeCount();
    testing::resetLargestAllocation();
    EXPECT_FALSE(rememberedImage(claiming));
    EXPECT_LE(testing::largestAllocation(), std::size_t{1024} * 512 * 4);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
    EXPECT_FALSE(rememberedImage(Bytes(claiming)));
    EXPECT_FALSE(rememberedImage(claiming, 128));  // a failure is one at any size
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
}

TEST(RememberedImages, AHostileProgressiveJpegIsRefusedOnceAndThenKnown) {
    const Bytes hostile = withRepeatedScans(progressive(testing::encodeJpeg(gradient(2560, 1600), 90, TJSAMP_420), bandedScansScript()), 5);
    ASSERT_FALSE(hostile.empty());
    const std::uint64_t before = rememberedImageDecodeCount();
    EXPECT_FALSE(rememberedImage(hostile));
    for (int snapshot = 0; snapshot < 3; ++snapshot) EXPECT_FALSE(rememberedImage(hostile));
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
}

// The picture and the palette's thumbnail come out of one decode, each at its own size; the
// same bytes asked for again (as another copy, as the next snapshot brings them) decode nothing.
TEST(RememberedImages, PictureAndThumbnailComeFromOneDecodeOfALargeImage) {
    const Bytes large = testing::encodeJpeg(gradient(3000, 2000), 90, TJSAMP_420);
    const std::uint64_t before = rememberedImageDecodeCount();
    const std::shared_ptr<const RememberedImage> decoded = rememberedImage(large);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((ImageSize{decoded->picture->width, decoded->picture->height}), (ImageSize{1024, 683}));
    EXPECT_EQ(decoded->picture->layout, PixelLayout::cairoArgb32);
    EXPECT_EQ((ImageSize{decoded->thumbnail->width, decoded->thumbnail->height}), (ImageSize{48, 32}));
    EXPECT_EQ(decoded->thumbnail->layout, PixelLayout::rgbaPremultiplied);
    EXPECT_EQ(rememberedImage(Bytes(large)), decoded);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
    // A smaller drawn size is answered by the larger picture; a larger one is another decode.
    EXPECT_EQ(rememberedImage(large, 128), decoded);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
    const std::shared_ptr<const RememberedImage> larger = rememberedImage(large, 1500);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->picture->width, 1500);
    EXPECT_EQ(rememberedImage(large), larger);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 2);
}

// The palette's thumbnail is taken from whichever decode of the bytes is remembered; with none,
// the bytes are decoded at thumbnail size alone, and a picture asked for later (of any size) is its own decode.
TEST(RememberedImages, AThumbnailComesFromAnyRememberedDecodeOrFromOneAtItsOwnSize) {
    const Bytes drawnFirst = testing::encodeJpeg(gradient(2000, 1500), 90, TJSAMP_420);
    const Bytes thumbnailFirst = testing::encodeJpeg(gradient(1500, 2000), 90, TJSAMP_420);
    const std::uint64_t before = rememberedImageDecodeCount();
    const std::shared_ptr<const RememberedImage> picture = rememberedImage(drawnFirst);
    ASSERT_TRUE(picture);
    EXPECT_EQ(rememberedThumbnail(drawnFirst), picture->thumbnail);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);

    const std::shared_ptr<const DecodedImage> thumbnail = rememberedThumbnail(thumbnailFirst);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ((ImageSize{thumbnail->width, thumbnail->height}), (ImageSize{36, 48}));
    EXPECT_EQ(rememberedThumbnail(Bytes(thumbnailFirst)), thumbnail);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 2);
    // A decode for the thumbnail alone keeps no picture, so even a picture as small as the
    // thumbnail is a decode of its own, in Cairo's order.
    const std::shared_ptr<const RememberedImage> small = rememberedImage(thumbnailFirst, thumbnailMaximumPixelSize);
    ASSERT_TRUE(small);
    ASSERT_TRUE(small->picture);
    EXPECT_EQ(small->picture->layout, PixelLayout::cairoArgb32);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 3);
    const std::shared_ptr<const RememberedImage> later = rememberedImage(thumbnailFirst);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->picture->height, largestDrawnPictureSide);
    EXPECT_EQ(rememberedImageDecodeCount(), before + 4);
    EXPECT_FALSE(rememberedThumbnail(Bytes{}));
    EXPECT_FALSE(rememberedThumbnail(bytesFromText("not an image")));
}

TEST(RememberedImages, ThreadsAskingForTheSameBytesAtOnceShareOneDecode) {
    const Bytes bytes = testing::encodePng(gradient(1500, 1000));
    const std::uint64_t before = rememberedImageDecodeCount();
    std::vector<std::shared_ptr<const RememberedImage>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < results.size(); ++index) {
        threads.emplace_back([&, index] { results[index] = rememberedImage(bytes); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
    for (const auto& result : results) EXPECT_EQ(result, results.front());
}

// Only the newest pictures are kept: a new artwork lets the previous one go.
TEST(RememberedImages, APreviousArtworkIsLetGoWhenNewOnesArrive) {
    const Bytes first = testing::encodePng(gradient(1200, 1200));
    std::weak_ptr<const RememberedImage> kept = rememberedImage(first);
    ASSERT_FALSE(kept.expired());
    for (int other = 1; other <= 2; ++other) ASSERT_TRUE(rememberedImage(testing::encodePng(gradient(1200 + other, 1200))));
    EXPECT_TRUE(kept.expired());
    const std::uint64_t before = rememberedImageDecodeCount();
    EXPECT_TRUE(rememberedImage(first));
    EXPECT_EQ(rememberedImageDecodeCount(), before + 1);
}

}  // namespace
}  // namespace orvel::platform
