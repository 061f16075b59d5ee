/*
 * Compares layout and drawing done on eight threads at once with the same work done on one. The
 * main thread first records a tree dump and sampled pixels for four variants of a view. The
 * workers then repeat those variants and also lay out texts not seen before, storing their
 * findings in slots of their own. After the join the main thread checks the mismatch counts and
 * lays out the new texts again for comparison.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ui/layout.h"
#include "ui/render.h"
#include "ui/tree_dump.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

// Views may be laid out and drawn on whatever threads the host uses; text goes through one
// shared Pango font map, which must not be used by two threads at once.
View sample(int variant) {
    // Only the first text depends on `variant`; the others are the same in each view, so threads
    // working on different variants still measure the same strings at the same time.
    return vstack(HorizontalAlignment::leading, 4, {
        text("Track number " + std::to_string(variant)).font(Font::textStyle(TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold))
            .lineLimit(1).minimumScaleFactor(0.72),
        text("An artist with a long name that wraps").font(Font::textStyle(TextStyle::headline)),
        symbol("play.fill").font(Font::system(14)),
        timerText(platform::Date::fromSecondsSince1970(100)).font(Font::textStyle(TextStyle::caption2)),
    }).foregroundColor(Color::white()).padding(Edge::all, 10).background(color(Color::black(0.5)).blur(3));
}

TEST(ThreadsTest, ConcurrentLayoutAndDrawingGiveTheSameResultsAsOneThread) {
    constexpr int variants = 4;
    std::vector<std::string> expectedDumps;
    std::vector<std::vector<PixelRGBA>> expectedPixels;
    // Takes every third pixel of every third row, about a ninth of the frame, to keep the
    // comparisons cheap.
    auto pixelsOf = [](const RenderedFrame& frame) {
        std::vector<PixelRGBA> pixels;
        for (int y = 0; y < frame.pixelHeight(); y += 3) {
            for (int x = 0; x < frame.pixelWidth(); x += 3) pixels.push_back(frame.pixel(x, y));
        }
        return pixels;
    };
    // `now` is fixed at 100 seconds after the timer's start, so the drawn timer does not depend on
    // when a thread gets to it.
    const RenderOptions options{.scale = 2, .now = platform::Date::fromSecondsSince1970(200)};
    for (int variant = 0; variant < variants; ++variant) {
        LaidOutTree tree = layoutView(sample(variant), {150, 120});
        expectedDumps.push_back(treeDumpJSON(tree));
        expectedPixels.push_back(pixelsOf(renderTree(tree, options)));
    }
    // One element per worker, allocated before the threads start. No two threads write the same
    // element and the outer vectors are never resized, so no lock is needed.
    std::vector<int> mismatches(8, 0);
    std::vector<std::vector<std::string>> fresh(8);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 8; ++worker) {
        // `worker` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, worker] {
            for (int round = 0; round < 6; ++round) {
                // Workers start on different variants and move on each round: worker 5 in round 2
                // takes (5 + 2) % 4 = 3. Workers four apart share a variant.
                const int variant = (worker + round) % variants;
                LaidOutTree tree = layoutView(sample(variant), {150, 120});
                if (treeDumpJSON(tree) != expectedDumps[variant]) ++mismatches[worker];
                if (pixelsOf(renderTree(tree, options)) != expectedPixels[variant]) ++mismatches[worker];
                // Texts nobody measured yet, measured by all threads at once.
                fresh[static_cast<std::size_t>(worker)].push_back(treeDumpJSON(layoutView(sample(100 + worker * 10 + round), {150, 120})));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int worker = 0; worker < 8; ++worker) {
        EXPECT_EQ(mismatches[worker], 0) << "worker " << worker;
        for (int round = 0; round < 6; ++round) {
            // Worker 3 in round 2 used number 132. Rounds stay below 10, so the numbers never
            // repeat across workers, and they start at 100, clear of the recorded variants. The
            // reference is made only now, so that the threads were the first to measure these
            // texts.
            EXPECT_EQ(fresh[static_cast<std::size_t>(worker)][static_cast<std::size_t>(round)],
                      treeDumpJSON(layoutView(sample(100 + worker * 10 + round), {150, 120})));
        }
    }
}

}  // namespace
}  // namespace orvel::ui
