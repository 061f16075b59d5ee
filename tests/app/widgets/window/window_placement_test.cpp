/*
 * Checks placeWindows as a pure calculation: each row gives a work area, window sizes and optional
 * positions, and lists the exact top-left corners expected back. The numbers follow from a gap of
 * 16 between windows and from the work area's edges. No window or display is involved.
 */
#include "app/widgets/window/window_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::app {
namespace {

// With the gap of 16, a small window at x 16 puts its neighbour at 16 + 170 + 16 = 202, and a
// medium or large one there puts the next at 202 + 364 + 16 = 582.
constexpr ui::Size small{170, 170};
constexpr ui::Size medium{364, 170};
constexpr ui::Size large{364, 382};
constexpr ui::Size extraLarge{748, 382};

std::string text(const std::vector<ui::Point>& points) {
    std::string joined;
    for (const ui::Point& point : points) joined += std::to_string(point.x) + "," + std::to_string(point.y) + " ";
    return joined;
}

TEST(WindowPlacement, RowsFromTheCornerOrThePositionGivenAndNoneLeftOffScreen) {
    const ui::Rect screen{0, 0, 1280, 800};
    // The same screen at scale 2 (640 × 400 logical pixels), and one with a 32-pixel panel on top.
    const ui::Rect halved{0, 0, 640, 400};
    const ui::Rect belowPanel{0, 32, 1280, 768};
    // A second monitor left of the first: its work area starts at negative x.
    const ui::Rect leftMonitor{-1024, 0, 1024, 768};
    struct Case {
        const char* what;
        std::optional<ui::Rect> workArea;
        std::vector<ui::Size> sizes;
        std::optional<ui::Point> firstPosition;
        // Matched to sizes by index; nullopt marks a window with no remembered place, and an empty
        // list means none has one.
        std::vector<std::optional<ui::Point>> remembered;
        std::vector<ui::Point> expected;
    };
    // Wrapping comes before clamping. On the halved screen the large window would end at 582 + 364
    // = 946, past 640, so it moves to a second row at y 16 + 170 + 16 = 202; there it would end at
    // 584, past 400, so it is pulled up to 400 - 382 = 18, even though it then overlaps the first
    // row.
    const Case cases[] = {
        {"side by side from the corner", screen, {small, medium, large}, {}, {}, {{16, 16}, {202, 16}, {582, 16}}},
        {"below the panel", belowPanel, {small, medium}, {}, {}, {{16, 48}, {202, 48}}},
        {"a second row when the first is full", screen, {extraLarge, medium, small}, {}, {},
         {{16, 16}, {780, 16}, {16, 414}}},
        {"from the position given", screen, {small, medium}, ui::Point{100, 50}, {}, {{100, 50}, {286, 50}}},
        {"a position given past the edge is pulled back", screen, {medium}, ui::Point{1200, 900}, {}, {{916, 630}}},
        {"a negative position is pulled in", screen, {small}, ui::Point{-20, 40}, {}, {{0, 40}}},
        {"at scale 2 the row wraps and stays on screen", halved, {small, medium, large}, {}, {},
         {{16, 16}, {202, 16}, {16, 18}}},
        {"a window wider than the screen starts at its left edge", halved, {extraLarge}, {}, {}, {{0, 16}}},
        {"a window larger than the screen sits at its corner", ui::Rect{0, 0, 300, 100}, {medium}, {}, {}, {{0, 0}}},
        {"a remembered window stays; the row goes on without it", screen, {small, medium},
         {}, {ui::Point{500, 500}, std::nullopt}, {{500, 500}, {16, 16}}},
        {"a remembered place off a smaller screen comes back onto it", halved, {small},
         {}, {ui::Point{1000, 700}}, {{470, 230}}},
        {"the work area of a monitor left of the primary one", leftMonitor, {small, small}, {}, {},
         {{-1008, 16}, {-822, 16}}},
        {"no work area known: from the gap, unclamped", std::nullopt, {small, small}, {}, {}, {{16, 16}, {202, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ui::Point> placed = placeWindows({c.workArea, c.sizes, c.firstPosition, c.remembered});
        EXPECT_EQ(placed, c.expected) << text(placed);
    }
}

}  // namespace
}  // namespace orvel::app
