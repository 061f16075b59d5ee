#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/layout.h"
#include "ui/render.h"

namespace orvel::ui {
namespace {

// Texts in many faces and sizes drawn from many threads at once, each frame in several bands, for
// a while: Cairo shares one scaled font between every thread that draws the same face at the same
// size, and a font freed (or its glyph cache thawed) on one thread while another draws with it
// aborts the process, rarely. ORVEL_TEXT_STRESS_SECONDS runs it longer (minutes, to hunt a rare
// race); the normal suite runs it for a few seconds.
double stressSeconds() {
    if (const char* configured = std::getenv("ORVEL_TEXT_STRESS_SECONDS")) {
        const double seconds = std::atof(configured);
        if (seconds > 0) return seconds;
    }
    return 3;
}

constexpr FontWeight weights[] = {FontWeight::ultraLight, FontWeight::light, FontWeight::regular, FontWeight::medium,
                                  FontWeight::semibold, FontWeight::bold, FontWeight::heavy, FontWeight::black};
constexpr FontDesign designs[] = {FontDesign::standard, FontDesign::rounded, FontDesign::monospaced, FontDesign::serif};
constexpr const char* symbols[] = {"music.note", "play.fill", "pause.fill", "forward.fill", "checkmark.circle.fill"};

// A frame of texts whose faces, sizes and contents move with `round`: new sizes make new scaled
// fonts, new contents new layouts, so caches fill and are emptied while other threads draw.
View stressFrame(int worker, int round) {
    std::vector<View> rows;
    for (int line = 0; line < 12; ++line) {
        const int pick = worker * 7 + round * 3 + line;
        const double size = 8 + (pick % 23) * 0.75;
        const Font font = Font::system(size, weights[pick % 8], designs[(pick / 8) % 4]);
        // Now and then a script Inter lacks, so that fallback faces are shared too.
        std::string content = "Line " + std::to_string(round % 97) + " · " + std::to_string(pick);
        if (pick % 5 == 0) content += " Ωμέγα Кириллица 東京";
        rows.push_back(hstack(VerticalAlignment::center, 4, {
            symbol(symbols[pick % 5]).font(Font::system(size + 2)),
            text(content).font(font).lineLimit(line % 3 == 0 ? 2 : 1).minimumScaleFactor(0.6),
        }));
    }
    return vstack(HorizontalAlignment::leading, 2, std::move(rows)).foregroundColor(Color::white()).padding(Edge::all, 6);
}

TEST(TextStressTest, ManyThreadsDrawTextsInManyFacesInBands) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    std::atomic<long> frames{0};
    std::atomic<long> blankFrames{0};
    std::vector<std::thread> threads;
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
    for (unsigned worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
                const LaidOutTree tree = layoutView(stressFrame(static_cast<int>(worker), round), {260, 300});
                RenderOptions options;
                options.scale = 1 + (round % 3) * 0.5;
                options.drawingBands = 2 + round % 5;
                const RenderedFrame frame = renderTree(tree, options);
                // Something was drawn: the texts' pixels are not all transparent.
                bool inked = false;
                for (int y = 0; y < frame.pixelHeight() && !inked; y += 2) {
                    for (int x = 0; x < frame.pixelWidth() && !inked; x += 2) inked = frame.pixel(x, y).alpha > 0;
                }
                if (!inked) ++blankFrames;
                ++frames;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_GT(frames.load(), static_cast<long>(workers));
    EXPECT_EQ(blankFrames.load(), 0);
}

}  // namespace
}  // namespace orvel::ui
