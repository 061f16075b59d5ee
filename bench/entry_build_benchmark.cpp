// buildNowPlayingEntry from a real store: a temporary XDG home whose container and shared suite
// hold a realistic snapshot (a 640×640 JPEG as artwork, eight queue items with 64×64 thumbnails,
// about 250 KB of JSON), the two settings and a fresh heartbeat. Beside it, the store's reads one
// by one. The liveness line is captured rather than printed, so terminal output is not measured;
// there is no session bus (DBUS_SESSION_BUS_ADDRESS names no socket), so the running query fails
// at once.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log/logger.h"
#include "benchmark_home.h"
#include "realistic_snapshot.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "widget/now_playing_provider.h"

namespace {

using orvel::Bytes;
using orvel::PlaybackSnapshot;

// One temporary home for the whole run.
struct Store {
    std::filesystem::path home;
    std::size_t snapshotBytes = 0;

    Store() {
        home = orvel::bench::makeBenchmarkHome("entry-benchmark", orvel::bench::SessionBus::none);
        const PlaybackSnapshot snapshot = orvel::bench::snapshotOfAbout250KB(orvel::platform::now());
        snapshotBytes = orvel::encodePlaybackSnapshot(snapshot)->size();
        if (!orvel::host::writePlaybackSnapshot(snapshot) ||
            !orvel::host::writeWidgetAppearance(orvel::OrvelWidgetAppearance::artworkFirst) ||
            !orvel::host::writeWidgetClickAction(orvel::OrvelWidgetClickAction::openPlayer)) {
            std::fprintf(stderr, "entry_build_benchmark: cannot set up the store in %s\n", home.c_str());
            std::exit(1);
        }
    }
    ~Store() { std::filesystem::remove_all(home); }
};

Store& store() {
    static Store instance;
    return instance;
}

// A heartbeat a moment old, so the liveness rule reads both candidates and finds the host active.
void freshHeartbeat() { orvel::host::writeHeartbeat(); }

void BM_BuildNowPlayingEntry(benchmark::State& state) {
    Store& shared = store();
    freshHeartbeat();
    orvel::platform::ScopedLogCapture quiet([](const orvel::platform::LogRecord&) {});
    for (auto _ : state) {
        orvel::OrvelNowPlayingEntry entry = orvel::buildNowPlayingEntry();
        benchmark::DoNotOptimize(entry);
        if (!entry.isHostActive || !entry.artworkData) state.SkipWithError("the entry does not come from the store");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.snapshotBytes));
    state.counters["snapshotKB"] = static_cast<double>(shared.snapshotBytes) / 1024.0;
}
BENCHMARK(BM_BuildNowPlayingEntry)->Unit(benchmark::kMicrosecond);

void BM_LoadPlaybackSnapshot(benchmark::State& state) {
    Store& shared = store();
    for (auto _ : state) benchmark::DoNotOptimize(orvel::loadPlaybackSnapshot());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shared.snapshotBytes));
}
BENCHMARK(BM_LoadPlaybackSnapshot)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State& state) {
    store();
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvel::loadWidgetAppearance());
        benchmark::DoNotOptimize(orvel::loadWidgetClickAction());
    }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

void BM_IsHostApplicationActive(benchmark::State& state) {
    store();
    freshHeartbeat();
    orvel::platform::ScopedLogCapture quiet([](const orvel::platform::LogRecord&) {});
    for (auto _ : state) benchmark::DoNotOptimize(orvel::isHostApplicationActive());
}
BENCHMARK(BM_IsHostApplicationActive)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
