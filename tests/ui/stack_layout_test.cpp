/*
 * Lays out small stacks and compares the resulting frames with numbers worked out by hand. The
 * frame tests tag a stack with an identifier, pass it to layoutView with an offered size, then
 * read the frames back through childFrames and frameOf. Rows are table-driven, one RowCase per
 * situation in sharing out width, while columns, cross-axis alignment and layered stacks have
 * tests of their own. The last two tests check general properties instead: how much measuring
 * nested stacks cost, and the gaps between children in random stacks.
 */
#include <gtest/gtest.h>

#include <random>

#include "ui/layout.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using testing::childFrames;
using testing::fixedBox;
using testing::textLike;

// One row, the width offered to it and the widths expected back. `row` is a function, so the view
// is built when the test body runs, not when the cases are registered.
struct RowCase {
    std::string name;
    std::function<View()> row;
    double offered;
    // One entry per laid-out child in order. Empty views have no entry, and the members of a group
    // are listed one by one.
    std::vector<double> widths;
    // Kept apart from `offered` because a row may end up narrower or wider than its offer: 80 of
    // 200 in EmptyAndGroupChildren, 175 of 150 in OverflowKeepsMinimum.
    double stackWidth;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RowCase& value, std::ostream* os) { *os << value.name; }

class HorizontalStackTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(HorizontalStackTest, DistributesWidth) {
    const RowCase& row = GetParam();
    LaidOutTree tree = layoutView(row.row().id("row"), {row.offered, 50});
    std::vector<Rect> frames = childFrames(tree, "row");
    // Must stop the test on a mismatch, since the loop indexes `widths` by frame. An identifier
    // that is not found gives an empty list and also ends here.
    ASSERT_EQ(frames.size(), row.widths.size());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        EXPECT_NEAR(frames[index].width, row.widths[index], 1e-9) << "child " << index;
    }
    EXPECT_NEAR(testing::frameOf(tree, "row").width, row.stackWidth, 1e-9);
}

// The lambda at the end turns each case name into the last part of the test name, so names must be
// unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HorizontalStackTest,
    ::testing::Values(
        RowCase{"FixedBesideFlexible",
                [] { return hstack(VerticalAlignment::center, 0, {fixedBox(100, 10), color(Color::white()).frame(FlexibleFrame{.maxWidth = infinity})}); },
                300, {100, 200}, 300},
        // The reference's example: the less flexible text first, then the other, the spacer last.
        RowCase{"TextsAroundSpacer",
                [] { return hstack(VerticalAlignment::center, 8, {textLike(80), spacer(4), textLike(50)}); },
                200, {80, 54, 50}, 200},
        // Nothing is squeezed below what a child takes: the stack overflows.
        RowCase{"OverflowKeepsMinimum",
                [] {
                    // Half of 150 is 75 for each child. The first accepts 75, the second holds its
                    // minimum of 100, and the row reports 75 + 100 = 175.
                    return hstack(VerticalAlignment::center, 0,
                                  {color(Color::white()).frame(FlexibleFrame{.maxWidth = 100}),
                                   color(Color::white()).frame(FlexibleFrame{.minWidth = 100})});
                },
                150, {75, 100}, 175},
        // A maximally flexible sibling beats a spacer, which keeps only its minimum.
        RowCase{"FlexibleFrameBeatsSpacer",
                [] { return hstack(VerticalAlignment::center, 0, {spacer(8), color(Color::white()).frame(FlexibleFrame{.maxWidth = infinity})}); },
                300, {8, 292}, 300},
        // Default spacing: 8 between views, none beside a spacer (its minimum length is the gap).
        RowCase{"DefaultSpacing",
                [] { return hstack({fixedBox(10, 10), fixedBox(10, 10), spacer(), fixedBox(10, 10)}); },
                100, {10, 10, 62, 10}, 100},
        // Explicit spacing applies between every pair, spacers included.
        RowCase{"ExplicitSpacingAroundSpacer",
                [] { return hstack(VerticalAlignment::center, 5, {fixedBox(10, 10), spacer(0), fixedBox(10, 10)}); },
                100, {10, 70, 10}, 100},
        // Empty views take neither space nor spacing; groups join the stack.
        RowCase{"EmptyAndGroupChildren",
                [] { return hstack(VerticalAlignment::center, 10, {fixedBox(10, 10), emptyView(), group({fixedBox(20, 10), fixedBox(30, 10)})}); },
                200, {10, 20, 30}, 80},
        // A higher layout priority is offered everything the others do not need at least.
        RowCase{"LayoutPriority",
                [] { return hstack(VerticalAlignment::center, 0, {textLike(200), textLike(200).layoutPriority(1)}); },
                300, {100, 200}, 300},
        RowCase{"EqualFlexibleShare",
                [] { return hstack(VerticalAlignment::center, 10, {color(Color::white()), color(Color::white()), color(Color::white())}); },
                320, {100, 100, 100}, 320}),
    [](const auto& info) { return info.param.name; });

TEST(VerticalStackTest, LeadingAlignmentPutsChildrenAtTheLeadingEdgeAndTakesTheWidestWidth) {
    // The identifier is set before the outer frame, so it names the column and not the frame
    // around it. Pinning the column to the top leading corner of an area of exactly the offered
    // size lets the checks use absolute coordinates.
    LaidOutTree tree = layoutView(vstack(HorizontalAlignment::leading, 4, {fixedBox(30, 10), fixedBox(80, 20), fixedBox(50, 5)})
                                      .id("column")
                                      .frame(200, 200, Alignment::topLeading),
                                  {200, 200});
    std::vector<Rect> frames = childFrames(tree, "column");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (Rect{0, 0, 30, 10}));
    // Each child starts at the end of the one before plus the spacing: 0 + 10 + 4 = 14, then 14 +
    // 20 + 4 = 38. The last ends at 38 + 5 = 43, the height of the column.
    EXPECT_EQ(frames[1], (Rect{0, 14, 80, 20}));
    EXPECT_EQ(frames[2], (Rect{0, 38, 50, 5}));
    EXPECT_EQ(testing::frameOf(tree, "column"), (Rect{0, 0, 80, 43}));
}

TEST(StackAlignmentTest, CrossAxisAlignments) {
    struct Case {
        VerticalAlignment alignment;
        // Offset of the 10-high box from the top of the 40-high one. The spare height is 30, so
        // top gives 0, center 15 and bottom 30.
        double smallY;
    } cases[] = {{VerticalAlignment::top, 0}, {VerticalAlignment::center, 15}, {VerticalAlignment::bottom, 30}};
    for (const Case& test : cases) {
        LaidOutTree tree = layoutView(hstack(test.alignment, 0, {fixedBox(10, 40), fixedBox(10, 10)}).id("row"), {100, 100});
        std::vector<Rect> frames = childFrames(tree, "row");
        ASSERT_EQ(frames.size(), 2u);
        // Compares the two children with each other, so the result does not depend on where the
        // row lands in the 100 by 100 area.
        EXPECT_DOUBLE_EQ(frames[1].y - frames[0].y, test.smallY);
    }
}

TEST(ZStackTest, SizeIsTheUnionOfItsChildrenAndLaterChildrenAreInFront) {
    LaidOutTree tree = layoutView(zstack(Alignment::bottomTrailing, {fixedBox(40, 20), fixedBox(10, 50)}).id("layers"), {100, 100});
    Rect stack = testing::frameOf(tree, "layers");
    // The width comes from the first child and the height from the second, so neither child alone
    // has the size of the stack.
    EXPECT_EQ(stack.size(), (Size{40, 50}));
    std::vector<Rect> frames = childFrames(tree, "layers");
    // Bottom trailing leaves the 20-high child 50 - 20 = 30 down and the 10-wide child 40 - 10 =
    // 30 across. Frames come in the order the children were given, back to front.
    EXPECT_EQ(frames[0], (Rect{stack.x, stack.y + 30, 40, 20}));
    EXPECT_EQ(frames[1], (Rect{stack.x + 30, stack.y, 10, 50}));
}

TEST(LayoutMemoTest, NestedStacksMeasureEachProposalOnce) {
    // Every stack probes its child at 0, at infinity and at its share. Without the per-node memo
    // eight nested stacks would measure the innermost view thousands of times.
    View nested = textLike(40);
    // Three probes per level would multiply to 3^8 = 6561 measurements of the innermost view.
    for (int depth = 0; depth < 8; ++depth) nested = hstack(VerticalAlignment::center, 0, {nested});
    LaidOutTree tree = layoutView(nested, {200, 40});
    EXPECT_GT(tree.statistics.cacheHits, 0u);
    // The bound grows with the number of nodes, not with a power of the depth, so it fails if a
    // level starts to multiply the work of the level below.
    EXPECT_LE(tree.statistics.measurements, 4 * tree.nodes.size());
}

// Stack children never overlap along the axis, and sit exactly the spacing apart.
TEST(StackPropertyTest, ChildrenDoNotOverlapAndKeepTheirSpacing) {
    // A fixed seed repeats the same stacks on each run with the same standard library, so the
    // trial number in a failure message is enough to find the stack again.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> length(0, 120);
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<int> count(1, 6);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<View> children;
        const int children_count = count(random);
        for (int index = 0; index < children_count; ++index) {
            // Mixes rigid, bounded, minimum-only and unbounded children. None of these kinds is an
            // empty view, which is why the frame count can be compared with the child count below.
            switch (kind(random)) {
                case 0: children.push_back(fixedBox(length(random), 10)); break;
                case 1: children.push_back(textLike(length(random))); break;
                case 2: children.push_back(spacer(length(random) / 4)); break;
                case 3: children.push_back(color(Color::white()).frame(FlexibleFrame{.minWidth = length(random) / 2, .maxWidth = infinity})); break;
                default: children.push_back(color(Color::white())); break;
            }
        }
        const double spacing = length(random) / 10;
        const bool horizontal = trial % 2 == 0;
        // `children` is passed as it is, not moved, because its size is needed again after the
        // layout.
        View stack = horizontal ? hstack(VerticalAlignment::center, spacing, children)
                                : vstack(HorizontalAlignment::center, spacing, children);
        // Up to 360, while six children can ask for far more or far less, so the trials cover both
        // overflowing and roomy stacks.
        const double offered = length(random) * 3;
        LaidOutTree tree = layoutView(stack.id("stack"), horizontal ? Size{offered, 50} : Size{50, offered});
        std::vector<Rect> frames = childFrames(tree, "stack");
        ASSERT_EQ(frames.size(), children.size());
        for (std::size_t index = 1; index < frames.size(); ++index) {
            const double previousEnd = horizontal ? frames[index - 1].maxX() : frames[index - 1].maxY();
            const double start = horizontal ? frames[index].x : frames[index].y;
            // The signed gap covers both promises at once: overlapping children would give a
            // negative gap, which cannot match a spacing of zero or more. The spacing is explicit,
            // so it is also expected beside spacers.
            EXPECT_NEAR(start - previousEnd, spacing, 1e-9) << "trial " << trial << " child " << index;
        }
        for (const Rect& frame : frames) {
            EXPECT_GE(frame.width, 0);
            EXPECT_GE(frame.height, 0);
        }
    }
}

}  // namespace
}  // namespace orvel::ui
