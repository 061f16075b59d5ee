// PNG encoding of the large widget's frame at scale 2 (728×764) in a process that has encoded
// none yet: every iteration forks a child that encodes the frame once and reports how long that
// took. The child starts single-threaded with none of the encoder's memory mapped, as a fresh
// `orvel-widgets render` does (thread start, first-touch page faults); beside it, the same
// encoding repeated in one warm process. Counters: the PNG's size and the frame's raw size.
//
// The frame is drawn once from a real store (a temporary XDG home holding a snapshot with a
// 640×640 JPEG artwork and a fresh heartbeat).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "benchmark_home.h"
#include "realistic_snapshot.h"
#include "shared/shared_store.h"
#include "ui/png_encoding.h"
#include "ui/render.h"
#include "views/widget_rendering.h"
#include "widget/now_playing_provider.h"

namespace {

using orvel::platform::WidgetFamily;

struct LargeFrame {
    std::filesystem::path home;
    orvel::ui::RenderedFrame frame;

    LargeFrame() {
        home = orvel::bench::makeBenchmarkHome("png-cold-benchmark");
        std::filesystem::create_directories(home / "data" / std::string(orvel::platform::appGroupIdentifier));
        const orvel::Date now = orvel::platform::now();
        orvel::savePlaybackSnapshot(orvel::bench::realisticSnapshot(90, now.addingSeconds(-30)));
        orvel::writeHostHeartbeat();
        frame = orvel::renderWidget(orvel::layoutWidget(orvel::buildNowPlayingEntry(), WidgetFamily::systemLarge,
                                                        orvel::defaultWidgetSize(WidgetFamily::systemLarge), now),
                                    2, now);
    }
    ~LargeFrame() { std::filesystem::remove_all(home); }
};

LargeFrame& largeFrame() {
    static LargeFrame instance;
    return instance;
}

struct ChildReport {
    double seconds = 0;
    std::size_t bytes = 0;
};

// One encoding in a forked child; nothing when the child failed.
std::optional<ChildReport> encodeInChild(const orvel::ui::RenderedFrame& frame) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(channel[0]);
        const auto start = std::chrono::steady_clock::now();
        std::optional<orvel::Bytes> png = orvel::ui::encodePNG(frame);
        ChildReport report{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), png ? png->size() : 0};
        const bool sent = write(channel[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        _exit(png && sent ? 0 : 1);
    }
    close(channel[1]);
    ChildReport report;
    const bool received = read(channel[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return report;
}

void setCounters(benchmark::State& state, const orvel::ui::RenderedFrame& frame, std::size_t pngBytes) {
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
    state.counters["raw_bytes"] = static_cast<double>(frame.pixelWidth()) * frame.pixelHeight() * 4;
}

void BM_LargePNGFreshProcess(benchmark::State& state) {
    const orvel::ui::RenderedFrame& frame = largeFrame().frame;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<ChildReport> report = encodeInChild(frame);
        if (!report) {
            state.SkipWithError("the child's encoding failed");
            return;
        }
        state.SetIterationTime(report->seconds);
        bytes = report->bytes;
    }
    setCounters(state, frame, bytes);
}
BENCHMARK(BM_LargePNGFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LargePNGWarmProcess(benchmark::State& state) {
    const orvel::ui::RenderedFrame& frame = largeFrame().frame;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::optional<orvel::Bytes> png = orvel::ui::encodePNG(frame);
        if (!png) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = png->size();
    }
    setCounters(state, frame, bytes);
}
BENCHMARK(BM_LargePNGWarmProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
