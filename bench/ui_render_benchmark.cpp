// The toolkit's cost on a tree as rich as the large widget (364 × 382 points at scale 2): a
// blurred full-size background picture under a gradient, 20 texts, 12 buttons and 7 images
// (the artwork card and six queue thumbnails), a live progress bar and a timer text.
// Goals: layout and drawing of a full frame under 8 ms, a redraw of only the live elements
// under 1 ms; the process's peak memory is reported as the counter "peakRSS_MB".
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/layout.h"
#include "ui/png_encoding.h"
#include "ui/live_redraw.h"
#include "ui/render.h"
#include "ui/view.h"

namespace {

using namespace orvel::ui;
using orvel::platform::Date;

// Fills a square of four-byte pixels with a vertical fade plus rings around the centre, computed
// from the arguments alone so that each run draws the same content. Rows are packed without
// padding: side 640 gives a stride of 2560 bytes and 1,638,400 bytes in all.
std::shared_ptr<const ImagePixels> picture(int side, unsigned seed) {
    auto image = std::make_shared<ImagePixels>();
    image->width = side;
    image->height = side;
    image->stride = static_cast<std::size_t>(side) * 4;
    image->pixels.resize(image->stride * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint8_t* pixel = &image->pixels[image->stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4];
            // The distance is divided by the side, so the ring count does not depend on the size:
            // the middle of an edge lies at 0.5 * 28 = 14 radians, a little over two rings. The
            // seed only shifts the phase.
            const double ring = std::sin(std::hypot(x - side / 2.0, y - side / 2.0) / side * 28 + seed);
            // The clamp is needed here: near the bottom the fade is close to 0 and a ring of -1
            // takes off 40, and converting a negative double to an unsigned byte is undefined.
            pixel[0] = static_cast<std::uint8_t>(std::clamp(200.0 * (1 - double(y) / side) + 40 * ring, 0.0, 255.0));
            pixel[1] = static_cast<std::uint8_t>(std::clamp(90 + 60 * ring, 0.0, 255.0));
            pixel[2] = static_cast<std::uint8_t>(std::clamp(60 + 150.0 * y / side, 0.0, 255.0));
            pixel[3] = 255;
        }
    }
    return image;
}

// Both pictures are held by shared pointers to const pixels, so the views of each tree built here
// can refer to one copy.
struct Pictures {
    std::shared_ptr<const ImagePixels> artwork = picture(640, 1);
    std::shared_ptr<const ImagePixels> thumbnail = picture(300, 2);
};

// The static is built on the first call and kept until the process ends; later calls only return
// the reference.
const Pictures& pictures() {
    static const Pictures shared;
    return shared;
}

// A fixed moment in place of the clock, so the timer and the progress bar show the same state in
// each run.
const Date now = Date::fromSecondsSince1970(1'750'000'000);

// The glyph's font follows the button size: 30 gives 11.4 points. The circle and its border are
// added after the frame, so they belong to the whole square and not to the glyph.
View glassButton(const char* name, double size) {
    return intentButton({}, symbol(name).font(Font::system(size * 0.38, FontWeight::semibold)).foregroundColor(Color::white())
                                .frame(size, size)
                                .background(fill(circle(), Color::white(0.16)))
                                .overlay(strokeBorder(circle(), Color::white(0.18), 0.5)));
}

// Builds a new view tree on each call; only the pixels are shared between calls. The parts are
// made first and put together in the last two statements.
View largeWidget() {
    const Pictures& images = pictures();
    // The scale comes last, so it enlarges the gradient together with the blurred picture.
    View background = image(images.artwork).resizable().scaledToFill().blur(24)
                          .overlay(gradient(linearGradient({Color::sRGB(0.42, 0.06, 0.06, 0.62), Color::sRGB(0.16, 0.05, 0.05, 0.9)},
                                                           UnitPoint::top, UnitPoint::bottom)))
                          .scaleEffect(1.15);
    // The 163-point square plus 14 points of padding on both sides makes 191, exactly half of the
    // 382-point height, which is the frame the card gets below. Change these numbers together.
    View card = image(images.artwork).resizable().allowsHitTesting(HitTesting::disabled).clipped().scaledToFill()
                    .frame(163, 163).clipShape(roundedRectangle(14))
                    .overlay(strokeBorder(roundedRectangle(14), Color::white(0.12), 0.5))
                    .shadow(Color::black(0.35), 8, 0, 4).padding(Edge::all, 14);
    // The three buttons and two gaps take 30 + 9 + 36 + 9 + 30 = 114 points, 118 with the trailing
    // padding.
    View transport = hstack(VerticalAlignment::center, 9, {
        glassButton("backward.fill", 30),
        intentButton({}, symbol("pause.fill").font(Font::system(12.6, FontWeight::bold)).foregroundColor(Color::black())
                             .frame(36, 36).background(fill(circle(), Color::white())).shadow(Color::black(0.3), 4, 0, 2))
            .contentTransition(ContentTransition::symbolEffectReplace),
        glassButton("forward.fill", 30),
    }).padding(Edge::trailing, 4).frame(FlexibleFrame{.maxWidth = infinity});
    // The bar runs from 61.5 seconds before now to 152.5 after it, 214 seconds in all, which is
    // the 3:34 written at its right end. The timer counts from the same start, so the three values
    // must change together.
    View information = vstack(HorizontalAlignment::leading, 4, {
        hstack(VerticalAlignment::center, 8, {
            text("Golden Hour (Extended Version)").font(Font::textStyle(TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold))
                .lineLimit(1).minimumScaleFactor(0.72).frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading}),
            intentButton({}, symbol("checkmark.circle.fill").symbolRenderingMode(SymbolRenderingMode::palette)
                                 .foregroundStyle(Color::black(), Color::sRGB(0.12, 0.84, 0.38)))
                .font(Font::textStyle(TextStyle::headline)).shadow(Color::black(0.6), 2).fixedSize(),
        }),
        text("The Daylight Choir").font(Font::textStyle(TextStyle::headline).weight(FontWeight::medium)).foregroundColor(Color::white(0.72))
            .lineLimit(1).minimumScaleFactor(0.72),
        text("Summer Tapes").font(Font::textStyle(TextStyle::subheadline)).foregroundColor(Color::white(0.5)).lineLimit(1).minimumScaleFactor(0.72),
        vstack(HorizontalAlignment::center, 3, {
            progressView(now.addingSeconds(-61.5), now.addingSeconds(152.5)).tint(Color::sRGB(1, 0.45, 0.45)),
            hstack({timerText(now.addingSeconds(-61.5)), spacer(), text("3:34")})
                .font(Font::textStyle(TextStyle::caption2)).monospacedDigit().foregroundColor(Color::white(0.5)),
        }),
    });
    // White is set on the whole column as the default; texts and symbols inside that name their
    // own colour keep it.
    View column = vstack(HorizontalAlignment::leading, 6, {information, transport})
                      .foregroundColor(Color::white())
                      .padding(Edge::leading, 4).padding(Edge::trailing, 16).padding(Edge::bottom, 16).padding(Edge::top, 40)
                      .frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading});
    // Six rows use the same thumbnail, a 300-pixel picture shown at 26 points, which is 52 pixels
    // at scale 2. The index makes each title a different string.
    std::vector<View> rows;
    for (int index = 0; index < 6; ++index) {
        rows.push_back(intentButton({}, hstack(VerticalAlignment::center, 8, {
                                            image(images.thumbnail).resizable().scaledToFill().frame(26, 26).clipShape(roundedRectangle(5)),
                                            vstack(HorizontalAlignment::leading, 1, {
                                                text("Queued song number " + std::to_string(index)).lineLimit(1),
                                                text("Some Artist").lineLimit(1).foregroundColor(Color::white(0.5)),
                                            }),
                                            spacer(0),
                                        }).font(Font::textStyle(TextStyle::caption)).foregroundColor(Color::white()).contentShape(rectangle())));
    }
    // One item describes both grid columns, so the six rows form three lines of two.
    GridItem column2 = GridItem::flexible(10);
    column2.spacing = 12;
    column2.alignment = Alignment::leading;
    View upNext = vstack(HorizontalAlignment::leading, 7, {
        hstack({text("Up Next").font(Font::textStyle(TextStyle::caption).weight(FontWeight::heavy)).foregroundColor(Color::white(0.95)),
                spacer(8),
                intentButton({}, hstack(VerticalAlignment::center, 4, {symbol("hifispeaker.2.fill"), text("Living Room").lineLimit(1),
                                                                       symbol("arrow.triangle.2.circlepath").font(Font::system(8, FontWeight::bold))})
                                     .font(Font::textStyle(TextStyle::caption2).weight(FontWeight::semibold)).foregroundColor(Color::white(0.85))
                                     .padding(Edge::horizontal, 8).padding(Edge::vertical, 3)
                                     .background(fill(capsule(), Color::white(0.14))))})
            .padding(Edge::bottom, 3),
        lazyVGrid({column2, column2}, HorizontalAlignment::leading, 7, rows),
    });
    // This bar takes a plain value, 65 of 100, and not a pair of dates, so it does not depend on
    // the time drawn.
    View strip = hstack(VerticalAlignment::center, 8, {
        intentButton({}, symbol("speaker.wave.1.fill")),
        progressView(65, 100).tint(Color::white()).frame(52, std::nullopt),
        text("65%").monospacedDigit().frame(FlexibleFrame{.minWidth = 28, .alignment = Alignment::trailing}),
        intentButton({}, symbol("speaker.wave.3.fill")),
    }).font(Font::textStyle(TextStyle::caption).weight(FontWeight::semibold)).foregroundColor(Color::white()).shadow(Color::black(0.9), 3);
    // A clear rectangle shows nothing, so the content shape is what gives this button its area.
    View clickLayer = intentButton({}, View(fill(rectangle(), Color::clear)).contentShape(rectangle())
                                           .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity}));
    // The closure captures the views by value because it goes into the returned tree, where
    // references to these locals would dangle. At a height of 382 the top half gets 191 points and
    // the queue takes the rest.
    View layout = geometryReader([=](Size size) {
        return vstack(HorizontalAlignment::center, 0, {
            hstack(VerticalAlignment::center, 0, {card.frame(size.height * 0.5, size.height * 0.5), column}).frame(std::nullopt, size.height * 0.5),
            upNext.frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                .padding(Edge::horizontal, 16).padding(Edge::top, 12).padding(Edge::bottom, 18),
        });
    });
    // The click layer comes first in the stack and so lies behind the layout and its buttons.
    return zstack({clickLayer, layout.containerBackground(zstack({background})).overlay(strip.padding(Edge::all, 14), Alignment::topTrailing)});
}

// In points: at scale 2 a frame is 728 by 764 pixels.
const Size largeSize{364, 382};

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is a high-water mark of the
// whole process, so a benchmark also reports peaks reached by those that ran before it; run one
// alone to see its own.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Building the tree is inside the loop, so the time covers the build as well as the layout.
void BM_LayoutLargeWidget(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(layoutView(largeWidget(), largeSize));
    state.counters["peakRSS_MB"] = peakMegabytes();
}
BENCHMARK(BM_LayoutLargeWidget)->Unit(benchmark::kMillisecond);

void BM_DrawLargeWidget(benchmark::State& state) {
    // Laid out once, outside the timed loop, so only drawing is measured. The optional PNG is also
    // written before the timing starts.
    LaidOutTree tree = layoutView(largeWidget(), largeSize);
    // To look at what is measured: ORVEL_UI_BENCHMARK_PNG=/tmp/large.png
    if (const char* path = std::getenv("ORVEL_UI_BENCHMARK_PNG")) writePNG(renderTree(tree, {.scale = 2, .now = now}), path);
    for (auto _ : state) benchmark::DoNotOptimize(renderTree(tree, {.scale = 2, .now = now}));
    state.counters["peakRSS_MB"] = peakMegabytes();
}
BENCHMARK(BM_DrawLargeWidget)->Unit(benchmark::kMillisecond);

// The same drawing with the container clip turned off; the difference from the benchmark above is
// what the clip costs.
void BM_DrawLargeWidgetUnclipped(benchmark::State& state) {
    LaidOutTree tree = layoutView(largeWidget(), largeSize);
    for (auto _ : state) benchmark::DoNotOptimize(renderTree(tree, {.scale = 2, .now = now, .clipToContainerShape = false}));
}
BENCHMARK(BM_DrawLargeWidgetUnclipped)->Unit(benchmark::kMillisecond);

// Build, layout and draw: what one timeline entry costs.
void BM_FullFrameLargeWidget(benchmark::State& state) {
    for (auto _ : state) {
        // The tree is made and destroyed in each iteration, so freeing it counts too.
        LaidOutTree tree = layoutView(largeWidget(), largeSize);
        benchmark::DoNotOptimize(renderTree(tree, {.scale = 2, .now = now}));
    }
    state.counters["peakRSS_MB"] = peakMegabytes();
}
BENCHMARK(BM_FullFrameLargeWidget)->Unit(benchmark::kMillisecond);

// What the host does every second while an entry stays on screen.
void BM_LiveRedrawLargeWidget(benchmark::State& state) {
    LaidOutTree tree = layoutView(largeWidget(), largeSize);
    // The live redraw needs a complete frame to start from; this full drawing is not timed.
    RenderedFrame frame = renderTree(tree, {.scale = 2, .now = now});
    double seconds = 0;
    for (auto _ : state) {
        // Time moves on one second per iteration, so the timer text changes each time: 61.5
        // seconds elapsed at the start, 62.5 in the first redraw.
        seconds += 1;
        redrawLiveElements(frame, tree, now.addingSeconds(seconds));
    }
    state.counters["peakRSS_MB"] = peakMegabytes();
}
// Microseconds, because the goal for this one is below a millisecond.
BENCHMARK(BM_LiveRedrawLargeWidget)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
