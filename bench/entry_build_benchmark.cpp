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
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "widget/now_playing_provider.h"

namespace {

using orvel::Bytes;
using orvel::PlaybackSnapshot;

// Smooth colour fields with grain, so the encoder has detail to keep, as in a photograph.
Bytes photoLikeJpeg(int size, int quality, std::uint32_t seed) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3);
    std::uint32_t state = seed;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>((state >> 24) % 40) - 20;
            const double u = static_cast<double>(x) / size;
            const double v = static_cast<double>(y) / size;
            const int channel[3] = {static_cast<int>(128 + 90 * std::sin(5.0 * u + 3.0 * v + seed)),
                                    static_cast<int>(128 + 90 * std::cos(4.0 * v - 2.0 * u * v)),
                                    static_cast<int>(128 + 90 * std::sin(7.0 * u * v + 0.5))};
            for (int c = 0; c < 3; ++c) {
                pixels[(static_cast<std::size_t>(y) * size + x) * 3 + c] =
                    static_cast<unsigned char>(std::clamp(channel[c] + grain, 0, 255));
            }
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (handle == nullptr ||
        tjCompress2(handle, pixels.data(), size, 0, size, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, quality, 0) != 0) {
        std::fprintf(stderr, "entry_build_benchmark: JPEG compression failed\n");
        std::exit(1);
    }
    Bytes bytes(jpeg, jpeg + jpegSize);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

PlaybackSnapshot realisticSnapshot(int artworkQuality) {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = orvel::platform::now();
    snapshot.state = PlaybackSnapshot::State::playing;
    snapshot.title = "Weightless (Extended Mix)";
    snapshot.artist = "Marconi Union";
    snapshot.album = "Ambient Transmissions, Vol. 2";
    snapshot.playlistName = "Deep Focus";
    snapshot.artworkURL = "https://i.scdn.co/image/ab67616d0000b2734f0fd9dad63977146e685700";
    snapshot.artworkCacheKey = "ab67616d0000b2734f0fd9dad63977146e685700";
    snapshot.artworkData = photoLikeJpeg(640, artworkQuality, 3);
    snapshot.progressMs = 125'400;
    snapshot.durationMs = 480'000;
    snapshot.itemURI = "spotify:track:6kkwzB6hXLIONkEk9JciA6";
    snapshot.isSaved = true;
    snapshot.device = PlaybackSnapshot::Device{"8a2f0c51e7b34d6a", "Kitchen", "Speaker", true, 55};
    for (int index = 0; index < 8; ++index) {
        const std::string number = std::to_string(index + 1);
        snapshot.upNext.push_back(PlaybackSnapshot::QueueItem{
            "spotify:track:upnext" + number, "Up Next Song " + number, "Artist " + number + " · Album " + number,
            "https://i.scdn.co/image/ab67616d0000b273upnext" + number,
            "https://i.scdn.co/image/ab67616d00004851upnext" + number,
            photoLikeJpeg(64, 90, static_cast<std::uint32_t>(index + 10))});
    }
    snapshot.shuffle = false;
    snapshot.repeatMode = PlaybackSnapshot::RepeatMode::context;
    return snapshot;
}

// The artwork quality whose snapshot JSON comes closest to 250 KB.
PlaybackSnapshot snapshotOfAbout250KB() {
    constexpr double target = 250.0 * 1024;
    PlaybackSnapshot best;
    double bestDistance = 1e300;
    for (int quality = 60; quality <= 98; quality += 2) {
        PlaybackSnapshot candidate = realisticSnapshot(quality);
        const double size = static_cast<double>(orvel::encodePlaybackSnapshot(candidate)->size());
        if (std::abs(size - target) < bestDistance) {
            bestDistance = std::abs(size - target);
            best = std::move(candidate);
        }
    }
    return best;
}

// One temporary home for the whole run.
struct Store {
    std::filesystem::path home;
    std::size_t snapshotBytes = 0;

    Store() {
        char pattern[] = "/tmp/orvel-entry-benchmark-XXXXXX";
        home = mkdtemp(pattern);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
        const PlaybackSnapshot snapshot = snapshotOfAbout250KB();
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
