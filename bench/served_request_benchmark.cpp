// One served timeline request, as `orvel-widgets serve` answers it, from a real store: a temporary
// XDG home whose container holds a snapshot without artwork (about 1.8 KB of JSON), the shared
// suite the two settings and a heartbeat. The liveness query goes to the run's session bus when
// there is one (run it under dbus-run-session to measure the query), else it fails at once.
//
//   served_request_benchmark --prepare-home   sets up such a home, prints its path and exits,
//                                             for measuring a whole `serve` process on it
//                                             (bench/serve_request_measure.sh).
//   served_request_benchmark --requests N     answers one request, then N more in
//                                             answerRequests(), and exits: for counting a
//                                             request's instructions, e.g.
//     valgrind --tool=callgrind --toggle-collect='*answerRequests*' served_request_benchmark --requests 100
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "benchmark_home.h"
#include "platform/bus/running_applications.h"
#include "platform/log/logger.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "platform/system/json_writer.h"
#include "realistic_snapshot.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "widget/now_playing_provider.h"

namespace {

std::filesystem::path prepareHome() {
    const std::filesystem::path home = orvel::bench::makeBenchmarkHome("served-request");
    const orvel::PlaybackSnapshot snapshot = orvel::bench::snapshotWithoutArtwork(orvel::platform::now());
    if (!orvel::host::writePlaybackSnapshot(snapshot) ||
        !orvel::host::writeWidgetAppearance(orvel::OrvelWidgetAppearance::artworkFirst) ||
        !orvel::host::writeWidgetClickAction(orvel::OrvelWidgetClickAction::openPlayer) ||
        !orvel::host::writeHeartbeat()) {
        std::fprintf(stderr, "served_request_benchmark: cannot set up the store in %s\n", home.c_str());
        std::exit(1);
    }
    return home;
}

struct Store {
    std::filesystem::path home = prepareHome();
    ~Store() { std::filesystem::remove_all(home); }
};

Store& store() {
    static Store instance;
    return instance;
}

// What serve_command.cpp does for {"request":"timeline"}, without reading the line.
std::string answerTimeline() {
    const orvel::OrvelNowPlayingProvider provider;
    const auto timeline = provider.getTimeline(orvel::platform::WidgetFamily::systemMedium);
    orvel::json::JsonWriter writer;
    orvel::json::beginObject(writer);
    orvel::json::writeKey(writer, "entries");
    orvel::json::beginArray(writer);
    for (const orvel::OrvelNowPlayingEntry& entry : timeline.entries) orvel::writeNowPlayingEntry(writer, entry);
    orvel::json::endArray(writer);
    orvel::json::writeKey(writer, "reloadAfter");
    orvel::json::writeDouble(writer, timeline.reloadAfter.secondsSinceReferenceDate());
    orvel::json::endObject(writer);
    auto text = orvel::json::finishJson(std::move(writer));
    return text ? std::string(orvel::platform::asText(*text)) : std::string();
}

// Not inlined, so that callgrind can count just the requests.
[[gnu::noinline]] std::size_t answerRequests(int count) {
    std::size_t answered = 0;
    for (int request = 0; request < count; ++request) answered += answerTimeline().empty() ? 0 : 1;
    return answered;
}

void BM_ServedTimelineRequest(benchmark::State& state) {
    store();
    orvel::platform::ScopedLogCapture quiet([](const orvel::platform::LogRecord&) {});
    for (auto _ : state) {
        std::string answer = answerTimeline();
        if (answer.empty()) state.SkipWithError("no answer");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_ServedTimelineRequest)->Unit(benchmark::kMicrosecond);

// The request's parts: the suite opened and read, and the liveness query alone.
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
    orvel::platform::ScopedLogCapture quiet([](const orvel::platform::LogRecord&) {});
    for (auto _ : state) benchmark::DoNotOptimize(orvel::isHostApplicationActive());
}
BENCHMARK(BM_IsHostApplicationActive)->Unit(benchmark::kMicrosecond);

// Its two halves: the bus round trip, and the heartbeat read from the file and the suite.
void BM_IsApplicationRunning(benchmark::State& state) {
    store();
    for (auto _ : state) benchmark::DoNotOptimize(orvel::platform::isApplicationRunning(orvel::platform::hostBundleIdentifier));
}
BENCHMARK(BM_IsApplicationRunning)->Unit(benchmark::kMicrosecond);

void BM_ReadHostHeartbeat(benchmark::State& state) {
    store();
    for (auto _ : state) benchmark::DoNotOptimize(orvel::readHostHeartbeat());
}
BENCHMARK(BM_ReadHostHeartbeat)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--prepare-home") == 0) {
        std::printf("%s\n", prepareHome().c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--requests") == 0) {
        const int count = std::atoi(argv[2]);
        store();
        orvel::platform::ScopedLogCapture quiet([](const orvel::platform::LogRecord&) {});
        answerTimeline();  // the suite's connection and the bus connection made, the caches warm
        const std::size_t answered = answerRequests(count);
        std::printf("%zu of %d requests answered\n", answered, count);
        return answered == static_cast<std::size_t>(count) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
