/*
 * Checks the sizes and positions that layout modifiers, the geometry reader and the grid produce.
 * Size questions go to sizeThatFits, which answers a proposal for a view; position questions lay
 * out a whole tree with layoutView and read rectangles back by the ids given to the views. A
 * proposal may be a number, infinity or absent for each axis, and many of the cases differ only in
 * that. Outer frames aligned top-leading pin the view under test to the origin, so expected
 * rectangles can be written as plain numbers.
 */
#include <gtest/gtest.h>

#include "ui/layout.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using testing::fixedBox;
using testing::frameOf;
using testing::textLike;

// A flexible frame per axis, around children of known behaviour.
struct FrameCase {
    // Also becomes the test's name in GoogleTest, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    FlexibleFrame frame;
    std::function<View()> child;
    // nullopt means no width is proposed, which asks for the ideal size; infinity asks how far the
    // view would grow.
    ProposedLength proposal;
    double expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FrameCase& value, std::ostream* os) { *os << value.name; }

class FlexibleFrameTest : public ::testing::TestWithParam<FrameCase> {};

// The height proposal stays at 50 and the resulting height is not checked, so a case speaks about
// the width alone.
TEST_P(FlexibleFrameTest, ChoosesWidth) {
    const FrameCase& test = GetParam();
    Size size = sizeThatFits(test.child().frame(test.frame), {test.proposal, 50.0});
    EXPECT_DOUBLE_EQ(size.width, test.expected);
}

// With only a maximum, the child's width is the lower bound: a 400-wide child keeps 400 when 300
// is offered. Adding a minimum of 0 replaces that bound, and the same child's frame becomes 300.
// With only a minimum, the child's width counts rather than the offer: 20 grows to 28, while 60
// stays. An offer outside both limits is clamped, as 50 is to 120. Without a proposal the ideal
// width is used if given, otherwise the child's.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlexibleFrameTest,
    ::testing::Values(
        FrameCase{"MaxInfinityTakesTheOffer", {.maxWidth = infinity}, [] { return fixedBox(40, 10); }, 300.0, 300},
        FrameCase{"MaxInfinityAnswersInfinityToAnInfiniteProbe", {.maxWidth = infinity}, [] { return fixedBox(40, 10); }, infinity, infinity},
        FrameCase{"MaxInfinityKeepsAWiderChild", {.maxWidth = infinity}, [] { return fixedBox(400, 10); }, 300.0, 400},
        FrameCase{"MaxInfinityUnproposedIsTheChild", {.maxWidth = infinity}, [] { return fixedBox(40, 10); }, std::nullopt, 40},
        FrameCase{"MinAndMaxClampTheOffer", {.minWidth = 0, .maxWidth = infinity}, [] { return fixedBox(400, 10); }, 300.0, 300},
        FrameCase{"MinAndMaxClampBelow", {.minWidth = 120, .maxWidth = 200}, [] { return fixedBox(10, 10); }, 50.0, 120},
        FrameCase{"OnlyMinGrowsToTheMinimum", {.minWidth = 28}, [] { return textLike(20); }, 300.0, 28},
        FrameCase{"OnlyMinKeepsALargerChild", {.minWidth = 28}, [] { return textLike(60); }, 300.0, 60},
        FrameCase{"OnlyMaxLimits", {.maxWidth = 100}, [] { return fixedBox(40, 10); }, 300.0, 100},
        FrameCase{"IdealWhenUnproposed", {.idealWidth = 77, .maxWidth = infinity}, [] { return fixedBox(40, 10); }, std::nullopt, 77}),
    [](const auto& info) { return info.param.name; });

// The child's origin is the free space times the alignment: centred, (100 - 10) / 2 = 45 and (50 -
// 10) / 2 = 20; trailing puts all 90 to the left and still centres vertically.
TEST(FixedFrameTest, GivenAxesAreTheSizeAndTheChildIsAligned) {
    struct Case {
        Alignment alignment;
        Point childOrigin;
    } cases[] = {{Alignment::center, {45, 20}}, {Alignment::topLeading, {0, 0}}, {Alignment::bottomTrailing, {90, 40}},
                 {Alignment::trailing, {90, 20}}};
    for (const Case& test : cases) {
        // The 200 by 200 frame fills the root and holds the tested frame at the origin, so the
        // child's absolute position equals its offset within that frame.
        LaidOutTree tree = layoutView(fixedBox(10, 10).id("child").frame(100, 50, test.alignment).id("frame")
                                          .frame(200, 200, Alignment::topLeading),
                                      {200, 200});
        EXPECT_EQ(frameOf(tree, "frame"), (Rect{0, 0, 100, 50}));
        Rect child = frameOf(tree, "child");
        EXPECT_EQ((Point{child.x, child.y}), test.childOrigin);
    }
    // An axis left out adopts the child's size; a child larger than the frame overflows it, centred.
    LaidOutTree tree = layoutView(fixedBox(30, 80).id("child").frame(std::nullopt, 40).id("frame"), {200, 200});
    EXPECT_EQ(frameOf(tree, "frame").size(), (Size{30, 40}));
    // Half of the excess sticks out above: (40 - 80) / 2 = -20.
    EXPECT_DOUBLE_EQ(frameOf(tree, "child").y - frameOf(tree, "frame").y, -20);
}

TEST(PaddingTest, EachEdgeSet) {
    struct Case {
        Edge edges;
        // In the order top, leading, bottom, trailing.
        EdgeInsets insets;
    } cases[] = {
        {Edge::all, {7, 7, 7, 7}},       {Edge::horizontal, {0, 7, 0, 7}}, {Edge::vertical, {7, 0, 7, 0}},
        {Edge::top, {7, 0, 0, 0}},       {Edge::leading, {0, 7, 0, 0}},    {Edge::bottom, {0, 0, 7, 0}},
        {Edge::trailing, {0, 0, 0, 7}},  {Edge::top | Edge::trailing, {7, 0, 0, 7}},
    };
    for (const Case& test : cases) {
        View child = color(Color::white()).id("child");
        // A colour takes whatever it is offered, so its rectangle shows what the padding left
        // over. Top and trailing together give x 0, y 7, width 93 and height 53.
        LaidOutTree tree = layoutView(child.padding(test.edges, 7).id("padded").frame(100, 60, Alignment::topLeading), {100, 60});
        Rect padded = frameOf(tree, "padded");
        Rect inner = frameOf(tree, "child");
        EXPECT_EQ(padded, (Rect{0, 0, 100, 60}));
        EXPECT_EQ(inner, (Rect{test.insets.leading, test.insets.top, 100 - test.insets.leading - test.insets.trailing,
                               60 - test.insets.top - test.insets.bottom}));
    }
    // Paddings applied one after another add up, and a proposal never goes below zero.
    EXPECT_EQ(sizeThatFits(fixedBox(10, 10).padding(Edge::leading, 4).padding(Edge::trailing, 16), {}), (Size{30, 10}));
    // Here 20 - 2 × 30 would be -40. The child is offered 0 instead, and the padding alone makes
    // up the 60, which exceeds the proposal.
    EXPECT_EQ(sizeThatFits(color(Color::white()).padding(Edge::all, 30), {20.0, 20.0}), (Size{60, 60}));
}

// The decorated view has the primary's 100 by 40 whatever the secondary measures. Centring the 20
// by 10 secondary leaves (100 - 20) / 2 = 40 and (40 - 10) / 2 = 15.
TEST(DecorationTest, OverlayAndBackgroundTakeThePrimarySizeAndAlignTheSecondary) {
    struct Case {
        Alignment alignment;
        Point offset;
    } cases[] = {{Alignment::center, {40, 15}},     {Alignment::topTrailing, {80, 0}}, {Alignment::bottomLeading, {0, 30}},
                 {Alignment::top, {40, 0}},         {Alignment::bottomTrailing, {80, 30}}};
    for (const Case& test : cases) {
        for (bool overlay : {true, false}) {
            View primary = fixedBox(100, 40).id("primary");
            View secondary = fixedBox(20, 10).id("secondary");
            View decorated = overlay ? primary.overlay(secondary, test.alignment) : primary.background(secondary, test.alignment);
            LaidOutTree tree = layoutView(decorated.id("decorated").frame(300, 300, Alignment::topLeading), {300, 300});
            EXPECT_EQ(frameOf(tree, "decorated"), (Rect{0, 0, 100, 40}));
            Rect placed = frameOf(tree, "secondary");
            EXPECT_EQ((Point{placed.x, placed.y}), test.offset);
            // Back to front: an overlay is drawn after what it decorates, a background before.
            auto decoratedIndex = *findNode(tree, "decorated");
            // Nodes sit in one flat list and refer to their children by index; the order of those
            // indices is the drawing order.
            auto children = tree.nodes[static_cast<std::size_t>(decoratedIndex)].children;
            ASSERT_EQ(children.size(), 2u);
            EXPECT_EQ(tree.nodes[static_cast<std::size_t>(children[overlay ? 1 : 0])].identifier, "secondary");
        }
    }
    // A secondary that wants more space still gets exactly the primary's size proposed.
    LaidOutTree tree = layoutView(fixedBox(50, 20).id("primary").background(color(Color::white()).id("fill")).id("decorated"), {300, 300});
    // The root offers 300 by 300, but the colour ends up with the primary's 50 by 20, so the
    // proposal came from the primary and not from the root.
    EXPECT_EQ(frameOf(tree, "fill"), frameOf(tree, "primary"));
}

// The reader has no size of its own: padding of 10 on each edge leaves 280 by 180 of the root, and
// the reader takes all of it.
TEST(GeometryReaderTest, TakesTheOfferAndPlacesItsContentTopLeading) {
    std::optional<Size> seen;
    // The closure writes to a local by reference, so the tree has to be laid out before seen goes
    // out of scope.
    View reader = geometryReader([&seen](Size size) {
        seen = size;
        return fixedBox(size.height * 0.5, size.height * 0.5).id("content");
    });
    LaidOutTree tree = layoutView(reader.id("reader").padding(Edge::all, 10), {300, 200});
    EXPECT_EQ(frameOf(tree, "reader"), (Rect{10, 10, 280, 180}));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (Size{280, 180}));
    // Half of the height 180 gives a square of 90. It starts at the reader's corner (10, 10)
    // instead of being centred as in a frame.
    EXPECT_EQ(frameOf(tree, "content"), (Rect{10, 10, 90, 90}));
}

TEST(FixedSizeTest, ProposesIdealOnTheFixedAxesOnly) {
    // Both axes are fixed here, so neither the offered 30 nor the offered 5 shrinks the text.
    View wide = textLike(80).fixedSize();
    EXPECT_EQ(sizeThatFits(wide, {30.0, 5.0}), (Size{80, 10}));
    View horizontal = color(Color::white()).fixedSize(Axis::horizontal);
    // Only the width is withheld from the colour, which falls back to 10 for an axis without a
    // proposal; the height still follows the offered 40.
    EXPECT_EQ(sizeThatFits(horizontal, {300.0, 40.0}), (Size{10, 40}));
}

TEST(AspectRatioTest, ScaledToFillOverflowsTheProposalUntilAFrameClipsIt) {
    auto picture = testing::solidImage(200, 100, 255, 0, 0);
    LaidOutTree tree =
        layoutView(image(picture).resizable().id("picture").scaledToFill().frame(60, 60).clipped().id("card"), {100, 100});
    EXPECT_EQ(frameOf(tree, "card").size(), (Size{60, 60}));
    Rect picture_frame = frameOf(tree, "picture");
    // Filling takes the larger of the two scales, 60 / 200 and 60 / 100. At 0.6 the 200 by 100
    // picture becomes 120 by 60 and overhangs the card by 30 on each side.
    EXPECT_EQ(picture_frame.size(), (Size{120, 60}));
    EXPECT_DOUBLE_EQ(picture_frame.midX(), frameOf(tree, "card").midX());
    // Not resizable: always the picture's own size.
    EXPECT_EQ(sizeThatFits(image(picture), {10.0, 10.0}), (Size{200, 100}));
}

// The two columns split what the spacing leaves: (300 - 12) / 2 = 144, (200 - 8) / 2 = 96 and 100
// / 2 = 50. The minimums are below these widths and do not come into play.
TEST(GridLayoutTest, FlexibleColumnsShareTheWidth) {
    struct Case {
        double width;
        double minimum;
        double spacing;
        double column;
    } cases[] = {{300, 10, 12, 144}, {200, 40, 8, 96}, {100, 10, 0, 50}};
    for (const Case& test : cases) {
        GridItem column = GridItem::flexible(test.minimum);
        column.spacing = test.spacing;
        column.alignment = Alignment::leading;
        std::vector<View> items;
        // Equal minimum and maximum heights fix the items at 10, 11, 12, 13 and 14, so the two
        // items in a full row differ by 1 and their vertical placement shows.
        for (int index = 0; index < 5; ++index) items.push_back(color(Color::white()).frame(FlexibleFrame{.minHeight = 10.0 + index, .maxHeight = 10.0 + index}).id("item" + std::to_string(index)));
        LaidOutTree tree = layoutView(lazyVGrid({column, column}, HorizontalAlignment::leading, 7, items).id("grid")
                                          .frame(test.width, 400, Alignment::topLeading),
                                      {test.width, 400});
        // Rows fill left to right; each row is as tall as its tallest item, 7 apart; an item is
        // centred vertically in its cell.
        EXPECT_EQ(frameOf(tree, "item0"), (Rect{0, 0.5, test.column, 10}));
        EXPECT_EQ(frameOf(tree, "item1"), (Rect{test.column + test.spacing, 0, test.column, 11}));
        // The first row is 11 tall, so the second starts at 11 + 7 = 18; an item of 12 in a row of
        // 13 sits half a point lower.
        EXPECT_EQ(frameOf(tree, "item2"), (Rect{0, 18.5, test.column, 12}));
        // The fifth item is alone in the last row yet keeps the width of one column.
        EXPECT_EQ(frameOf(tree, "item4"), (Rect{0, 18 + 13 + 7, test.column, 14}));
        EXPECT_EQ(frameOf(tree, "grid").size(), (Size{test.width, 11 + 7 + 13 + 7 + 14}));
    }
}

}  // namespace
}  // namespace orvel::ui
