#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/layout.h"
#include "ui/live_redraw.h"
#include "ui/render.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using platform::Date;

const Date start = Date::fromSecondsSince1970(1'700'000'000);

// Differing pixels between two frames of the same size (channels within one step count as equal).
int differingPixels(const RenderedFrame& left, const RenderedFrame& right) {
    int differing = 0;
    for (int y = 0; y < left.pixelHeight(); ++y) {
        for (int x = 0; x < left.pixelWidth(); ++x) {
            PixelRGBA a = left.pixel(x, y);
            PixelRGBA b = right.pixel(x, y);
            if (std::abs(a.red - b.red) > 1 || std::abs(a.green - b.green) > 1 || std::abs(a.blue - b.blue) > 1 ||
                std::abs(a.alpha - b.alpha) > 1) {
                ++differing;
            }
        }
    }
    return differing;
}

// A progress block like the widget's: a bar and a timer over a gradient, with content drawn
// above them afterwards (an overlay crossing the bar, a shadowed button beside the timer).
View progressBlock(bool insideShadow) {
    View live = vstack(HorizontalAlignment::center, 3, {
        progressView(start, start.addingSeconds(200)).tint(Color::white()),
        hstack({timerText(start), spacer(), text("3:20")}).font(Font::textStyle(TextStyle::caption2)).monospacedDigit()
            .foregroundColor(Color::white(0.5)),
    });
    if (insideShadow) live = live.shadow(Color::black(0.5), 2);
    return zstack({
        gradient(linearGradient({Color::systemIndigo, Color::systemBlue}, UnitPoint::top, UnitPoint::bottom)),
        vstack(HorizontalAlignment::leading, 6, {
            live.overlay(color(Color::white(0.3)).frame(10, 30), Alignment::leading),
            intentButton({}, fill(circle(), Color::white()).frame(20, 20).shadow(Color::black(0.3), 4, 0, 2)),
        }).padding(Edge::all, 14),
    });
}

TEST(LiveRedrawTest, RedrawingOnlyTheLiveElementsGivesTheFrameAFullDrawWouldGive) {
    for (bool insideShadow : {false, true}) {
        SCOPED_TRACE(insideShadow ? "inside a shadow" : "on the frame");
        LaidOutTree tree = layoutView(progressBlock(insideShadow), {200, 90});
        RenderOptions options{.scale = 2, .now = start.addingSeconds(15)};
        RenderedFrame frame = renderTree(tree, options);
        // One-second steps, a jump past the end, back near the start (a fill shorter than its
        // caps) and to nothing at all.
        for (double later : {16.0, 17.0, 75.0, 3700.0, 199.0, 198.0, 15.5, 0.0, 16.0}) {
            SCOPED_TRACE(later);
            redrawLiveElements(frame, tree, start.addingSeconds(later));
            options.now = start.addingSeconds(later);
            RenderedFrame fresh = renderTree(tree, options);
            EXPECT_EQ(differingPixels(frame, fresh), 0);
        }
        // And the live elements did move: a frame at the start differs.
        options.now = start.addingSeconds(15);
        EXPECT_GT(differingPixels(frame, renderTree(tree, options)), 100);
    }
}

// The window repaints only the areas a live redraw reports: every pixel it changed lies in one.
TEST(LiveRedrawTest, TheReportedAreasHoldEveryChangedPixel) {
    LaidOutTree tree = layoutView(progressBlock(false), {200, 90});
    const double scale = 2;
    RenderedFrame frame = renderTree(tree, {.scale = scale, .now = start.addingSeconds(15)});
    double shown = 15;
    for (double later : {16.0, 17.0, 120.0, 18.0, 0.0}) {
        SCOPED_TRACE(later);
        RenderedFrame before = renderTree(tree, {.scale = scale, .now = start.addingSeconds(shown)});
        redrawLiveElements(frame, tree, start.addingSeconds(later));
        shown = later;
        std::vector<Rect> areas = frame.liveElementAreas();
        int outside = 0;
        for (int y = 0; y < frame.pixelHeight(); ++y) {
            for (int x = 0; x < frame.pixelWidth(); ++x) {
                if (frame.pixel(x, y) == before.pixel(x, y)) continue;
                const bool reported = std::any_of(areas.begin(), areas.end(), [&](const Rect& area) {
                    return x >= area.x * scale && x < area.maxX() * scale && y >= area.y * scale && y < area.maxY() * scale;
                });
                if (!reported) ++outside;
            }
        }
        EXPECT_EQ(outside, 0);
    }
}

}  // namespace
}  // namespace orvel::ui
