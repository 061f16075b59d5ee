#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <cstring>

#include "artwork/artwork_palette_cache.h"
#include "ui/view_node.h"
#include "views/artwork_view.h"
#include "views/widget_rendering.h"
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

// A window whose artwork changed lets go of what no frame holds: the previous artwork is decoded
// anew if it comes back, while the picture on screen, a thumbnail the palette holds and a failure
// stay remembered.
TEST(ArtworkPicture, ForgettingUnusedPicturesKeepsTheHeldOnesAndFailures) {
    forgetDecodedPictures();
    const Bytes previous = solidPNG(40, 40, 200, 0, 0);
    const Bytes shown = solidPNG(40, 40, 0, 200, 0);
    const Bytes sampled = solidPNG(40, 40, 0, 0, 200);
    const Bytes broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ASSERT_TRUE(decodeArtworkPicture(previous));
    const ArtworkPicture onScreen = decodeArtworkPicture(shown);
    ASSERT_TRUE(onScreen);
    const std::shared_ptr<const platform::DecodedImage> thumbnail = platform::rememberedThumbnail(sampled);
    ASSERT_TRUE(thumbnail);
    ASSERT_FALSE(decodeArtworkPicture(broken));
    const std::uint64_t before = platform::rememberedImageDecodeCount();
    forgetUnusedDecodedPictures();
    EXPECT_EQ(decodeArtworkPicture(shown), onScreen);
    EXPECT_EQ(platform::rememberedThumbnail(sampled), thumbnail);
    EXPECT_FALSE(decodeArtworkPicture(broken));
    EXPECT_EQ(platform::rememberedImageDecodeCount(), before);
    ASSERT_TRUE(decodeArtworkPicture(previous));
    EXPECT_EQ(platform::rememberedImageDecodeCount(), before + 1);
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

// A picture decoded for a larger view answers a smaller one; asked larger, the bytes are decoded
// again, and the larger picture then answers the smaller side too.
TEST(ArtworkPicture, TheLargestPictureAskedForAnswersSmallerSides) {
    const Bytes artwork = solidPNG(1200, 900, 30, 60, 90);
    const std::uint64_t before = platform::rememberedImageDecodeCount();
    const ArtworkPicture medium = decodeArtworkPicture(artwork, 400);
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->width, 400);
    EXPECT_EQ(decodeArtworkPicture(artwork, 200), medium);
    const ArtworkPicture large = decodeArtworkPicture(artwork, 800);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 800);
    EXPECT_EQ(large->height, 600);
    EXPECT_EQ(decodeArtworkPicture(artwork, 400), large);
    EXPECT_EQ(platform::rememberedImageDecodeCount(), before + 2);
    // A picture of the whole image answers any side.
    const Bytes small = solidPNG(100, 100, 1, 2, 3);
    const ArtworkPicture whole = decodeArtworkPicture(small, 200);
    ASSERT_TRUE(whole);
    EXPECT_EQ(decodeArtworkPicture(small, 1000), whole);
}

// The layout decodes the artwork at the side the family draws it sharp at the render's scale (at
// most the largest picture side): never smaller than its frame in device pixels.
TEST(ArtworkPicture, LayoutDecodesAtTheSideTheFamilyDrawsAtItsScale) {
    using platform::WidgetFamily;
    struct Case {
        WidgetFamily family;
        ui::Size size;
        double scale;
        const char* frame;
        int side;
    };
    const Case cases[] = {
        {WidgetFamily::systemSmall, {170, 170}, 2, "fullBleedArtwork", 340},
        {WidgetFamily::systemMedium, {364, 170}, 1, "artworkSquare", 146},
        {WidgetFamily::systemLarge, {364, 382}, 2, "artworkSquare", 326},
        {WidgetFamily::systemLarge, {364, 382}, 1.5, "artworkSquare", 245},
        {WidgetFamily::systemExtraLarge, {748, 382}, 2, "artworkSquare", 700},
        {WidgetFamily::systemExtraLarge, {748, 382}, 3, "artworkSquare", platform::largestDrawnPictureSide},
    };
    OrvelNowPlayingEntry entry = testing_views::richEntry();
    entry.artworkData = solidPNG(1600, 1600, 90, 30, 160);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_views::familyName(c.family) + " at " + std::to_string(c.scale));
        forgetDecodedPictures();
        const ui::LaidOutTree tree = layoutWidget(entry, c.family, c.size, testing_views::renderNow(), c.scale);
        const std::optional<int> artwork = ui::findNode(tree, "artwork");
        const std::optional<int> frame = ui::findNode(tree, c.frame);
        ASSERT_TRUE(artwork && frame);
        ArtworkPicture picture;
        for (int index = *artwork; index < tree.nodes[static_cast<std::size_t>(*artwork)].subtreeEnd && !picture; ++index) {
            const ui::LaidOutNode& node = tree.nodes[static_cast<std::size_t>(index)];
            if (const auto* payload = node.source ? std::get_if<ui::ImagePayload>(&node.source->payload) : nullptr) picture = payload->pixels;
        }
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.side);
        EXPECT_EQ(artworkPictureSide(c.family, c.size, c.scale), c.side);
        const ui::Rect drawn = tree.nodes[static_cast<std::size_t>(*frame)].frame;
        EXPECT_GE(c.side, std::min<double>(std::ceil(std::max(drawn.width, drawn.height) * c.scale), platform::largestDrawnPictureSide));
    }
}

TEST(ArtworkPicture, UnreadableBytesAfterAGoodPictureGiveNone) {
    ASSERT_TRUE(decodeArtworkPicture(solidPNG(4, 4, 0, 255, 0)));
    EXPECT_FALSE(decodeArtworkPicture(Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_FALSE(decodeArtworkPicture(std::nullopt));
    EXPECT_FALSE(decodeArtworkPicture(Bytes{}));
}

}  // namespace
}  // namespace orvel
