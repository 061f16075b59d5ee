#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "artwork/artwork_palette_cache.h"
#include "views/artwork_view.h"
#include "widget_view_fixture.h"

namespace orvel {
namespace {

using testing_views::solidPNG;

std::uint32_t firstPixel(const ArtworkPicture& picture) {
    std::uint32_t word;
    std::memcpy(&word, picture->pixels.data(), 4);
    return word;
}

// A picture is kept for the next render of the same bytes; different bytes, even of the same
// size and alternating, must never be answered with the kept one.
TEST(ArtworkPicture, SameBytesShareOnePictureOtherBytesAreDecoded) {
    const Bytes red = solidPNG(8, 8, 255, 0, 0);
    const Bytes blue = solidPNG(8, 8, 0, 0, 255);
    const ArtworkPicture first = decodeArtworkPicture(red);
    ASSERT_TRUE(first);
    EXPECT_EQ(decodeArtworkPicture(Bytes(red)), first);
    for (int round = 0; round < 2; ++round) {
        const ArtworkPicture other = decodeArtworkPicture(blue);
        ASSERT_TRUE(other);
        EXPECT_EQ(firstPixel(other), 0xff0000ffu);  // Cairo order: 0xAARRGGBB
        const ArtworkPicture again = decodeArtworkPicture(red);
        ASSERT_TRUE(again);
        EXPECT_EQ(firstPixel(again), 0xffff0000u);
    }
}

// Full-size pictures are not all kept: the widget's memory budget is small.
TEST(ArtworkPicture, KeepsOnlyAFewMegabytesOfPictures) {
    const Bytes first = solidPNG(700, 700, 10, 20, 30);
    const ArtworkPicture kept = decodeArtworkPicture(first);
    ASSERT_TRUE(kept);
    for (std::uint8_t shade = 1; shade <= 3; ++shade) ASSERT_TRUE(decodeArtworkPicture(solidPNG(700, 700, shade, shade, shade)));
    const ArtworkPicture again = decodeArtworkPicture(first);
    ASSERT_TRUE(again);
    EXPECT_NE(again, kept);
    EXPECT_EQ(firstPixel(again), firstPixel(kept));
}

// A render that is done with its pictures lets the kept ones go; one still in use stays whole.
TEST(ArtworkPicture, ForgottenPicturesAreDecodedAnewAndOnesInUseStayWhole) {
    const Bytes green = solidPNG(16, 16, 0, 255, 0);
    const ArtworkPicture inUse = decodeArtworkPicture(green);
    ASSERT_TRUE(inUse);
    forgetDecodedPictures();
    EXPECT_EQ(firstPixel(inUse), 0xff00ff00u);
    const ArtworkPicture decodedAgain = decodeArtworkPicture(green);
    ASSERT_TRUE(decodedAgain);
    EXPECT_NE(decodedAgain, inUse);
    EXPECT_EQ(firstPixel(decodedAgain), firstPixel(inUse));
}

// The card, the background and the palette of one artwork cost one decode, also across renders
// of a new snapshot that carries the same artwork; a large artwork is held at its drawn size.
TEST(ArtworkPicture, PictureAndPaletteOfAnArtworkComeFromOneDecode) {
    const Bytes artwork = solidPNG(2400, 1600, 200, 40, 40);
    const std::uint64_t before = platform::rememberedImageDecodeCount();
    const ArtworkPicture picture = decodeArtworkPicture(artwork);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, platform::largestDrawnPictureSide);
    EXPECT_EQ(picture->height, 683);
    ASSERT_TRUE(cachedArtworkPalette(artwork));
    EXPECT_EQ(decodeArtworkPicture(Bytes(artwork)), picture);
    EXPECT_EQ(platform::rememberedImageDecodeCount(), before + 1);
}

TEST(ArtworkPicture, UnreadableBytesAfterAGoodPictureGiveNone) {
    ASSERT_TRUE(decodeArtworkPicture(solidPNG(4, 4, 0, 255, 0)));
    EXPECT_FALSE(decodeArtworkPicture(Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_FALSE(decodeArtworkPicture(std::nullopt));
    EXPECT_FALSE(decodeArtworkPicture(Bytes{}));
}

}  // namespace
}  // namespace orvel
