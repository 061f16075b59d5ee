/*
 * Pins down where the widget's regions land. A table-driven suite lays a full entry out at
 * explicit sizes and compares one region's frame per case. The tests after it check paddings,
 * edges, the layout each family selects and what stays put when the device is gone. Regions are
 * found by identifier in the dump, and their frames are read in widget coordinates, with y growing
 * downwards.
 */
#include <gtest/gtest.h>

#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

// The size belongs to the case because the expected numbers hold for it alone: the large artwork
// square is 172 at a height of 400 and 122 at 300.
struct RegionCase {
    WidgetFamily family;
    ui::Size size;
    const char* region;
    Frame expected;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RegionCase. Without it a listing would show the struct's raw bytes.
void PrintTo(const RegionCase& c, std::ostream* out) {
    *out << familyName(c.family) << " " << c.size.width << "x" << c.size.height << " " << c.region;
}

class RegionGeometryTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionGeometryTest, RegionHasItsFrame) {
    const RegionCase& c = GetParam();
    LaidOutWidget widget = layOut(richEntry(), c.family, c.size);
    const Json* region = findId(widget.dump, c.region);
    ASSERT_NE(region, nullptr) << c.region;
    Frame frame = frameOf(*region);
    // These comparisons allow only a few units in the last place, so a layout that rounds
    // differently fails even when the result looks the same.
    EXPECT_DOUBLE_EQ(frame.x, c.expected.x);
    EXPECT_DOUBLE_EQ(frame.y, c.expected.y);
    EXPECT_DOUBLE_EQ(frame.width, c.expected.width);
    EXPECT_DOUBLE_EQ(frame.height, c.expected.height);
}

// The card's side follows from the height. Medium: 160 - 2 * 12 = 136 for the square, and 364 -
// 160 = 204 for the text. Large takes half the height: 400 / 2 - 2 * 14 = 172, or 300 / 2 - 28 =
// 122. Extra large: 400 - 2 * 16 = 368, and the "other" family expects the same.
INSTANTIATE_TEST_SUITE_P(
    Families, RegionGeometryTest,
    ::testing::Values(
        // The card takes the reader's height; the square is inset by 12 on every side.
        RegionCase{WidgetFamily::systemMedium, {364, 160}, "artworkCard", {0, 0, 160, 160}},
        RegionCase{WidgetFamily::systemMedium, {364, 160}, "artworkSquare", {12, 12, 136, 136}},
        RegionCase{WidgetFamily::systemMedium, {364, 160}, "textColumn", {160, 0, 204, 160}},
        // Large: the top row is half the height, the Up Next area the rest less its paddings.
        RegionCase{WidgetFamily::systemLarge, {364, 400}, "topRow", {0, 0, 364, 200}},
        RegionCase{WidgetFamily::systemLarge, {364, 400}, "artworkCard", {0, 0, 200, 200}},
        RegionCase{WidgetFamily::systemLarge, {364, 400}, "artworkSquare", {14, 14, 172, 172}},
        RegionCase{WidgetFamily::systemLarge, {364, 400}, "upNextArea", {0, 200, 364, 200}},
        RegionCase{WidgetFamily::systemLarge, {364, 300}, "artworkSquare", {14, 14, 122, 122}},
        // Extra large: a full-height card inset by 16, top-aligned beside the column.
        RegionCase{WidgetFamily::systemExtraLarge, {748, 400}, "artworkCard", {0, 0, 400, 400}},
        RegionCase{WidgetFamily::systemExtraLarge, {748, 400}, "artworkSquare", {16, 16, 368, 368}},
        RegionCase{WidgetFamily::other, {748, 400}, "artworkSquare", {16, 16, 368, 368}},
        // Small: the artwork fills the widget.
        RegionCase{WidgetFamily::systemSmall, {170, 170}, "fullBleedArtwork", {0, 0, 170, 170}},
        RegionCase{WidgetFamily::systemSmall, {170, 170}, "scrim", {0, 0, 170, 170}}));

TEST(NowPlayingLayout, LargeUpNextStartsInsideItsPaddings) {
    LaidOutWidget widget = layOut(richEntry(), WidgetFamily::systemLarge, {364, 400});
    const Json* section = findId(widget.dump, "upNext");
    ASSERT_NE(section, nullptr);
    Frame frame = frameOf(*section);
    EXPECT_DOUBLE_EQ(frame.x, 16);
    // The top row ends at 400 / 2 = 200 and 12 of padding follows. Across, 16 on each side leaves
    // 364 - 32 = 332.
    EXPECT_DOUBLE_EQ(frame.y, 212);
    EXPECT_DOUBLE_EQ(frame.width, 332);
    // Only an upper limit is set, since the section may end before the bottom padding begins at
    // 382.
    EXPECT_LE(frame.maxY(), 400 - 18);
}

TEST(NowPlayingLayout, VolumeStripSitsInTheTopTrailingCorner) {
    // In the three families with a card, the strip's padding equals the inset of the artwork
    // square: 12, 14 and 16.
    const struct {
        WidgetFamily family;
        double padding;
    } cases[] = {{WidgetFamily::systemSmall, 12}, {WidgetFamily::systemMedium, 12}, {WidgetFamily::systemLarge, 14},
                 {WidgetFamily::systemExtraLarge, 16}};
    for (const auto& c : cases) {
        LaidOutWidget widget = layOut(richEntry(), c.family);
        const Json* strip = findId(widget.dump, "volumeStrip");
        ASSERT_NE(strip, nullptr) << familyName(c.family);
        Frame frame = frameOf(*strip);
        // The right edge is compared instead of x, because the strip is narrower in the small
        // family, which shows no percentage.
        EXPECT_DOUBLE_EQ(frame.maxX(), widget.tree.size.width - c.padding) << familyName(c.family);
        EXPECT_DOUBLE_EQ(frame.y, c.padding) << familyName(c.family);
    }
}

TEST(NowPlayingLayout, SmallColumnSitsAtTheBottomAcrossTheWidth) {
    LaidOutWidget widget = layOut(richEntry(), WidgetFamily::systemSmall);
    Frame column = frameOf(*findId(widget.dump, "textColumn"));
    // The bottom edge is fixed and the height is left open, so the column may grow upwards with
    // its content.
    EXPECT_DOUBLE_EQ(column.maxY(), 170);
    EXPECT_DOUBLE_EQ(column.x, 0);
    EXPECT_DOUBLE_EQ(column.width, 170);
}

// Filling a square widget with a wide picture must not widen the layout past the widget.
TEST(NowPlayingLayout, WideArtworkKeepsTheSmallLayoutInsideTheWidget) {
    OrvelNowPlayingEntry entry = richEntry();
    // At twice as wide as high, this picture needs a width of 340 to fill a height of 170. If that
    // width reached the layout, the frames below would pass the widget's edge.
    entry.artworkData = solidPNG(640, 320, 20, 120, 200);
    LaidOutWidget widget = layOut(entry, WidgetFamily::systemSmall);
    Frame artwork = frameOf(*findId(widget.dump, "fullBleedArtwork"));
    EXPECT_DOUBLE_EQ(artwork.width, 170);
    EXPECT_DOUBLE_EQ(artwork.height, 170);
    Frame column = frameOf(*findId(widget.dump, "textColumn"));
    EXPECT_GE(column.x, 0);
    EXPECT_LE(column.maxX(), 170);
    Frame strip = frameOf(*findId(widget.dump, "volumeStrip"));
    // The strip hangs on the trailing edge, so it would move out of view with a widened layout;
    // its right edge has to stay at 158.
    EXPECT_DOUBLE_EQ(strip.maxX(), 170 - 12);
}

TEST(NowPlayingLayout, FamilyPicksItsLayout) {
    const struct {
        WidgetFamily family;
        const char* layout;
    } cases[] = {{WidgetFamily::systemSmall, "layout.small"},
                 {WidgetFamily::systemMedium, "layout.medium"},
                 {WidgetFamily::systemLarge, "layout.large"},
                 {WidgetFamily::systemExtraLarge, "layout.extraLarge"},
                 {WidgetFamily::other, "layout.extraLarge"}};
    for (const auto& c : cases) {
        // All rows share one size, so the family alone decides: even the small family keeps its
        // own layout at 748 by 382.
        LaidOutWidget widget = layOut(richEntry(), c.family, {748, 382});
        EXPECT_NE(findId(widget.dump, c.layout), nullptr) << familyName(c.family);
    }
}

TEST(NowPlayingLayout, WithoutADeviceOnlyTheStripDisappears) {
    for (WidgetFamily family : allFamilies) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.device.reset();
        LaidOutWidget without = layOut(entry, family);
        // The untouched entry is laid out in the same family as the reference, so the test needs
        // no fixed numbers.
        LaidOutWidget with = layOut(richEntry(), family);
        EXPECT_EQ(findId(without.dump, "volumeStrip"), nullptr) << familyName(family);
        EXPECT_EQ(findId(without.dump, "deviceChip"), nullptr) << familyName(family);
        for (const char* region : {"textColumn", "title", "transport"}) {
            ASSERT_NE(findId(with.dump, region), nullptr) << region;
            // Position and size are compared together, so these regions may neither shift nor
            // stretch into the room the strip leaves.
            EXPECT_EQ(findId(without.dump, region)->at("frame"), findId(with.dump, region)->at("frame"))
                << familyName(family) << " " << region;
        }
    }
}

}  // namespace
}  // namespace orvel::testing_views
