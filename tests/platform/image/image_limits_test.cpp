/*
 * Checks that pictures with too large a claimed size are turned away on the strength of their
 * headers, before memory for their pixels is requested. Tiny hand-made files claim chosen sizes
 * and go through createImageSource, decodeFullImage or both. The memory tests share one tracker of
 * the largest allocation, which has to be reset right before the measured call, or building the
 * input would count too. A last test checks how a JPEG's size is found among its segments.
 */
#include <gtest/gtest.h>

#include "allocation_tracking.h"
#include "image_encoders.h"
#include "platform/image/image_source.h"

namespace orvel::platform {
namespace {

// A baseline JPEG's markers up to the start of scan, claiming the given size; no tables, no data.
Bytes jpegHeaderClaiming(int width, int height) {
    // JPEG stores sizes high byte first: 20000 is 0x4E20 and becomes 4E 20. Height is written
    // before width.
    const auto high = [](int value) { return static_cast<std::uint8_t>(value >> 8); };
    const auto low = [](int value) { return static_cast<std::uint8_t>(value); };
    return Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, high(height), low(height), high(width), low(width),
                 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00,
                 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00,
                 0x00, 0x00, 0xFF, 0xD9};
}

// A lossless WebP whose header claims the given size (at most 16384 a side), with no image data.
Bytes webpHeaderClaiming(int width, int height) {
    // Width - 1 fills the low 14 bits and height - 1 the next 14, which is where the 16384 limit
    // comes from. 8193 × 1 gives 0x2000, stored little-endian as 00 20 00 00.
    const std::uint32_t bits = static_cast<std::uint32_t>(width - 1) | (static_cast<std::uint32_t>(height - 1) << 14);
    Bytes chunk{0x2F, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
                static_cast<std::uint8_t>(bits >> 24), 0, 0, 0};
    Bytes bytes = bytesFromText("RIFF");
    // Counts the WEBP tag (4), the chunk's type and size (8) and its payload (8), so 20; the RIFF
    // tag and this field itself are left out, which makes the file 28 bytes long.
    const std::uint32_t riffSize = 4 + 8 + static_cast<std::uint32_t>(chunk.size());
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(riffSize >> shift));
    for (const char character : std::string_view("WEBPVP8L")) bytes.push_back(static_cast<std::uint8_t>(character));
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(chunk.size() >> shift));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

// Only the screen claims the size, low byte first; the frame stays 1 × 1, so a refusal can only be
// due to the screen.
Bytes gifHeaderClaiming(int width, int height) {
    // The screen descriptor, then one 1 × 1 frame with a two-colour local table, then the trailer.
    return Bytes{'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0, 0, 0,
                 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

// `accepted` is about createImageSource alone. An accepted file still has next to no image data
// and is not expected to decode.
struct ClaimedSize {
    const char* container;
    int width;
    int height;
    bool accepted;
};

TEST(ImageLimits, HeaderDimensionsBeyondTheLimitsAreRefusedBeforeDecoding) {
    // The pairs sit on both sides of each limit. A side of 8192 passes and 8193 fails. 8192 × 4882
    // is 39,993,344 pixels and passes, while one more row makes 40,001,536 and fails, although
    // both sides are within bounds.
    const ClaimedSize cases[] = {
        {"png", 20000, 20000, false}, {"png", 8193, 1, false},  {"png", 1, 8193, false}, {"png", 8192, 4883, false},
        {"png", 8192, 4882, true},    {"png", 8192, 1, true},   {"jpeg", 20000, 20000, false}, {"jpeg", 8193, 8, false},
        {"jpeg", 8192, 8, true},      {"webp", 16384, 16384, false}, {"webp", 8193, 1, false}, {"webp", 8192, 1, true},
        {"gif", 20000, 20000, false}, {"gif", 8193, 1, false},  {"gif", 8192, 4883, false}, {"gif", 8192, 4882, true},
    };
    for (const ClaimedSize& claim : cases) {
        const std::string_view container = claim.container;
        // Any name other than the three tested here falls through to the GIF builder, so a new
        // container needs its own branch.
        const Bytes bytes = container == "png"    ? testing::pngWithHeader(static_cast<std::uint32_t>(claim.width), static_cast<std::uint32_t>(claim.height))
                            : container == "jpeg" ? jpegHeaderClaiming(claim.width, claim.height)
                            : container == "webp" ? webpHeaderClaiming(claim.width, claim.height)
                                                  : gifHeaderClaiming(claim.width, claim.height);
        const std::optional<ImageSource> source = createImageSource(bytes);
        EXPECT_EQ(source.has_value(), claim.accepted) << container << " " << claim.width << "x" << claim.height;
        if (source) {
            // 8192 × 4882 also shows that width and height are not swapped.
            EXPECT_EQ(source->size, (ImageSize{claim.width, claim.height})) << container;
        }
    }
}

TEST(ImageLimits, AnOversizedPngHeaderAllocatesNoPixels) {
    const Bytes huge = testing::pngWithHeader(20000, 20000);
    // Reset after `huge` is built, so that only the two refusals are measured.
    testing::resetLargestAllocation();
    EXPECT_FALSE(createImageSource(huge));
    EXPECT_FALSE(decodeFullImage(huge));
    // The pixels would take 20000 × 20000 × 4 = 1,600,000,000 bytes; the bound of 1 MiB leaves
    // room for small bookkeeping allocations.
    EXPECT_LT(testing::largestAllocation(), 1u << 20);

    // The same tiny body under a header that is within the limits does get its pixel buffer
    // (2000 × 2000 × 4 bytes) before the missing data is noticed: the measurement sees it.
    const Bytes allowed = testing::pngWithHeader(2000, 2000);
    const std::optional<ImageSource> source = createImageSource(allowed);
    ASSERT_TRUE(source);
    testing::resetLargestAllocation();
    EXPECT_FALSE(decodeFullImage(*source));
    EXPECT_GE(testing::largestAllocation(), 2000u * 2000u * 4u);
}

TEST(ImageLimits, OversizedHeadersOfEveryContainerAllocateNoPixels) {
    for (const Bytes& bytes : {jpegHeaderClaiming(20000, 20000), webpHeaderClaiming(16384, 16384), gifHeaderClaiming(20000, 20000)}) {
        // Reset for each container, so that one container's allocations are not blamed on the
        // next.
        testing::resetLargestAllocation();
        // The raw bytes go straight to the decoder, without createImageSource being called first,
        // so this entry has to apply the limits as well.
        EXPECT_FALSE(decodeFullImage(bytes));
        EXPECT_LT(testing::largestAllocation(), 1u << 20);
    }
}

TEST(ImageLimits, AGifFrameLargerThanTheLimitsIsRefused) {
    // A small screen whose one frame claims 20000 × 20000.
    const Bytes bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0,
                      0x2C, 0, 0, 0, 0, 0x20, 0x4E, 0x20, 0x4E, 0x80, 0, 0, 0, 255, 255, 255, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The 4 × 4 screen is within the limits, so the source is accepted. The frame's own size, 20
    // 4E read as 0x4E20, has to be checked again when decoding; even at one index byte per pixel
    // it would need 400,000,000 bytes.
    const std::optional<ImageSource> source = createImageSource(bytes);
    ASSERT_TRUE(source);
    testing::resetLargestAllocation();
    EXPECT_FALSE(decodeFullImage(*source));
    EXPECT_LT(testing::largestAllocation(), 1u << 20);
}

}  // namespace
}  // namespace orvel::platform

namespace orvel::platform {
namespace {

TEST(ImageLimits, JpegSizeIsReadFromTheFirstFrameHeaderPastOtherSegments) {
    const Bytes frameHeader{0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x30, 0x00, 0x40, 0x01, 0x01, 0x11, 0x00};  // progressive, 64 × 48
    // The length 6 counts its own two bytes plus the four letters, so a reader that skips by it
    // lands exactly on the next marker.
    const Bytes application{0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'};
    const Bytes scan{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    // Puts the start-of-image marker in front of the parts and adds no end marker.
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes bytes{0xFF, 0xD8};
        for (const Bytes& part : parts) {
            for (const std::uint8_t byte : part) bytes.push_back(byte);
        }
        return bytes;
    };
    // A null `expected` means the file must be refused. The size has to be found before the first
    // scan, by stepping over whole segments. The overlong segment claims 0x4000 = 16384 bytes with
    // one byte of content present, and the short frame header stops after its height, before the
    // width.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<ImageSize> expected;
    } cases[] = {
        {"after an application segment and fill bytes", join({application, {0xFF, 0xFF}, frameHeader, scan}), ImageSize{64, 48}},
        {"scan before any frame header", join({application, scan, frameHeader}), std::nullopt},
        {"segment longer than the file", join({{0xFF, 0xE1, 0x40, 0x00, 'E'}}), std::nullopt},
        {"frame header cut short", join({Bytes(frameHeader.begin(), frameHeader.begin() + 7)}), std::nullopt},
        {"garbage where a marker belongs", join({{0x12, 0x34, 0x56, 0x78}, frameHeader}), std::nullopt},
    };
    for (const auto& testCase : cases) {
        const std::optional<ImageSource> source = createImageSource(testCase.bytes);
        // A refused source is turned into nullopt, so one comparison covers both refusal and a
        // wrong size.
        EXPECT_EQ(source ? std::optional(source->size) : std::nullopt, testCase.expected) << testCase.name;
    }
}

}  // namespace
}  // namespace orvel::platform
