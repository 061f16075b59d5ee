// The cost of rendering the widget in one process, per family at scale 2, from a real store:
// entry build (snapshot, settings, liveness), palette, layout, drawing and PNG encoding.
//
// The store lives in a temporary XDG home holding a snapshot with a 640×640 JPEG artwork (made
// here with libjpeg-turbo) and a fresh heartbeat. Without a session bus the liveness query
// fails fast; run under `dbus-run-session` to include a real one.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "benchmark_home.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "ui/png_encoding.h"
#include "ui/render.h"
#include "views/widget_rendering.h"
#include "widget/now_playing_provider.h"

namespace {

using orvel::platform::WidgetFamily;

// A square picture with smooth shapes and grain, so the JPEG is as busy as a real cover.
orvel::Bytes makeArtworkJPEG(unsigned seed, int side = 640) {
    std::vector<unsigned char> rgb(side * side * 3);
    unsigned noise = seed * 2654435761u + 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double grain = static_cast<double>(noise >> 24) / 255.0 * 24 - 12;
            const double u = x / double(side), v = y / double(side);  // 0…1 across the picture
            const double ring = std::sin(std::hypot(u - 0.5, v - 0.45) * 28 + seed);
            unsigned char* pixel = &rgb[(y * side + x) * 3];
            pixel[0] = static_cast<unsigned char>(std::clamp(200 * (1 - v) + 40 * ring + grain, 0.0, 255.0));
            pixel[1] = static_cast<unsigned char>(std::clamp(90 + 60 * u * ring + grain, 0.0, 255.0));
            pixel[2] = static_cast<unsigned char>(std::clamp(60 + 150 * v + grain, 0.0, 255.0));
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, rgb.data(), side, 0, side, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, TJFLAG_ACCURATEDCT);
    orvel::Bytes bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

orvel::PlaybackSnapshot sampleSnapshot(orvel::Bytes artwork) {
    orvel::PlaybackSnapshot snapshot;
    snapshot.updatedAt = orvel::platform::now().addingSeconds(-30);
    snapshot.state = orvel::PlaybackSnapshot::State::playing;
    snapshot.title = "Golden Hour";
    snapshot.artist = "The Daylight Choir";
    snapshot.album = "Summer Tapes";
    snapshot.artworkData = std::move(artwork);
    snapshot.progressMs = 61'500;
    snapshot.durationMs = 214'000;
    snapshot.isSaved = true;
    snapshot.device = orvel::PlaybackSnapshot::Device{"5fa1c0de", "Living Room", "Speaker", true, 65};
    // Queue thumbnails come at the service's smallest image size.
    orvel::Bytes thumbnail = makeArtworkJPEG(99, 64);
    for (int index = 0; index < 7; ++index) {
        snapshot.upNext.push_back({"item" + std::to_string(index), "Queued song " + std::to_string(index), "Some Artist",
                                   std::nullopt, std::nullopt, index % 2 == 0 ? std::optional(thumbnail) : std::nullopt});
    }
    return snapshot;
}

// One temporary home for the whole run.
struct Store {
    std::filesystem::path home;
    std::filesystem::path output;
    orvel::Bytes artworks[2];

    Store() {
        home = orvel::bench::makeBenchmarkHome("render-benchmark");
        std::filesystem::create_directories(home / "data" / std::string(orvel::platform::appGroupIdentifier));
        artworks[0] = makeArtworkJPEG(1);
        artworks[1] = makeArtworkJPEG(2);
        orvel::savePlaybackSnapshot(sampleSnapshot(artworks[0]));
        orvel::writeHostHeartbeat();
        output = home / "widget.png";
    }
    ~Store() { std::filesystem::remove_all(home); }
};

Store& store() {
    static Store instance;
    return instance;
}

// Where one render's time goes, summed over the iterations.
struct PhaseTimes {
    double entry = 0, layout = 0, draw = 0, png = 0;
};

void renderOnce(WidgetFamily family, const std::filesystem::path& output, PhaseTimes* times = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    orvel::OrvelNowPlayingEntry entry = orvel::buildNowPlayingEntry();
    const auto built = Clock::now();
    const orvel::Date now = orvel::platform::now();
    orvel::ui::LaidOutTree tree = orvel::layoutWidget(entry, family, orvel::defaultWidgetSize(family), now);
    const auto laidOut = Clock::now();
    orvel::ui::RenderedFrame frame = orvel::renderWidget(tree, 2, now);
    const auto drawn = Clock::now();
    if (!orvel::ui::writePNG(frame, output.string())) std::abort();
    if (times) {
        const auto milliseconds = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
        times->entry += milliseconds(start, built);
        times->layout += milliseconds(built, laidOut);
        times->draw += milliseconds(laidOut, drawn);
        times->png += milliseconds(drawn, Clock::now());
    }
}

void reportPhases(benchmark::State& state, const PhaseTimes& times) {
    const double iterations = static_cast<double>(state.iterations());
    if (iterations <= 0) return;
    state.counters["entry_ms"] = times.entry / iterations;
    state.counters["layout_ms"] = times.layout / iterations;
    state.counters["draw_ms"] = times.draw / iterations;
    state.counters["png_ms"] = times.png / iterations;
}

// The same artwork every time: the palette comes from the cache after the first render, as in
// a long-lived extension process.
void BM_RenderFromStore(benchmark::State& state) {
    const auto family = static_cast<WidgetFamily>(state.range(0));
    Store& shared = store();
    orvel::writeHostHeartbeat();
    PhaseTimes times;
    for (auto _ : state) renderOnce(family, shared.output, &times);
    reportPhases(state, times);
    state.SetLabel(std::string(orvel::platform::rawValue(family)));
}
BENCHMARK(BM_RenderFromStore)
    ->Arg(static_cast<int>(WidgetFamily::systemSmall))
    ->Arg(static_cast<int>(WidgetFamily::systemMedium))
    ->Arg(static_cast<int>(WidgetFamily::systemLarge))
    ->Arg(static_cast<int>(WidgetFamily::systemExtraLarge))
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A new artwork at every render: the palette is extracted each time.
void BM_RenderLargeFromStoreNewArtwork(benchmark::State& state) {
    Store& shared = store();
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orvel::savePlaybackSnapshot(sampleSnapshot(shared.artworks[next]));
        orvel::writeHostHeartbeat();
        next = 1 - next;
        state.ResumeTiming();
        renderOnce(WidgetFamily::systemLarge, shared.output);
    }
}
BENCHMARK(BM_RenderLargeFromStoreNewArtwork)->Unit(benchmark::kMillisecond);

// The large family's render, phase by phase, to show where the time goes.
void BM_LargePhaseEntryBuild(benchmark::State& state) {
    store();
    for (auto _ : state) benchmark::DoNotOptimize(orvel::buildNowPlayingEntry());
}
BENCHMARK(BM_LargePhaseEntryBuild)->Unit(benchmark::kMillisecond);

void BM_LargePhaseLayout(benchmark::State& state) {
    store();
    const orvel::OrvelNowPlayingEntry entry = orvel::buildNowPlayingEntry();
    const orvel::Date now = orvel::platform::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            orvel::layoutWidget(entry, WidgetFamily::systemLarge, orvel::defaultWidgetSize(WidgetFamily::systemLarge), now));
    }
}
BENCHMARK(BM_LargePhaseLayout)->Unit(benchmark::kMillisecond);

void BM_LargePhaseDraw(benchmark::State& state) {
    store();
    const orvel::Date now = orvel::platform::now();
    const orvel::ui::LaidOutTree tree = orvel::layoutWidget(orvel::buildNowPlayingEntry(), WidgetFamily::systemLarge,
                                                            orvel::defaultWidgetSize(WidgetFamily::systemLarge), now);
    for (auto _ : state) benchmark::DoNotOptimize(orvel::renderWidget(tree, 2, now));
}
BENCHMARK(BM_LargePhaseDraw)->Unit(benchmark::kMillisecond);

// The drawing in a given number of bands (0: as many as the render would choose), with the CPU
// time of every thread: whether the bands' threads pay for themselves. Run it pinned to one, two
// and four processors.
void BM_LargePhaseDrawInBands(benchmark::State& state) {
    store();
    const orvel::Date now = orvel::platform::now();
    const orvel::ui::LaidOutTree tree = orvel::layoutWidget(orvel::buildNowPlayingEntry(), WidgetFamily::systemLarge,
                                                            orvel::defaultWidgetSize(WidgetFamily::systemLarge), now);
    orvel::ui::RenderOptions options;
    options.scale = 2;
    options.now = now;
    options.containerBackground = orvel::ui::ContainerBackgroundDrawing::draw;
    options.clipToContainerShape = true;
    options.containerCornerRadius = orvel::widgetCornerRadius;
    options.drawingBands = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(orvel::ui::renderTree(tree, options));
}
BENCHMARK(BM_LargePhaseDrawInBands)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LargePhasePNG(benchmark::State& state) {
    Store& shared = store();
    const orvel::Date now = orvel::platform::now();
    const orvel::ui::RenderedFrame frame =
        orvel::renderWidget(orvel::layoutWidget(orvel::buildNowPlayingEntry(), WidgetFamily::systemLarge,
                                                orvel::defaultWidgetSize(WidgetFamily::systemLarge), now),
                            2, now);
    for (auto _ : state) {
        if (!orvel::ui::writePNG(frame, shared.output.string())) std::abort();
    }
}
BENCHMARK(BM_LargePhasePNG)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
