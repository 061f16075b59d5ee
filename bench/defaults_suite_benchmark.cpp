// What an entry build pays for the defaults suite: opening it and reading a key, on a real
// SQLite file in a temporary configuration home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/defaults/defaults_suite.h"

namespace {

using orvel::platform::DefaultsSuite;
using orvel::platform::DefaultsValue;

// Each benchmark declares this first, so it is destroyed last: the suites opened after it go out
// of scope before their folder is removed. The variable must be set before the first open, or the
// suite would be looked up in the real configuration home.
struct TemporaryConfigurationHome {
    std::filesystem::path folder;
    TemporaryConfigurationHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-bench-XXXXXX").string();
        // mkdtemp fills in the X's in place, hence a writable string; the returned pointer is into
        // that string, and the path copies it.
        folder = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        auto suite = DefaultsSuite::open("group.bench");
        suite->setObject("widget.appearance", std::string("neutralDark"));
        // readSnapshotData multiplies by this same 250000, so the two must change together.
        suite->setObject("playback.snapshot", orvel::platform::Bytes(250000, 'x'));
    }
    ~TemporaryConfigurationHome() { std::filesystem::remove_all(folder); }
};

void openAndReadString(benchmark::State& state) {
    TemporaryConfigurationHome home;
    for (auto _ : state) {
        // Opened inside the loop, so each iteration pays for opening and for letting go of the
        // suite as well as for the read.
        auto suite = DefaultsSuite::open("group.bench");
        benchmark::DoNotOptimize(suite->stringForKey("widget.appearance"));
    }
}
BENCHMARK(openAndReadString);

// The usual case: the host keeps its own connection open meanwhile.
void openAndReadStringWhileAnotherConnectionIsOpen(benchmark::State& state) {
    TemporaryConfigurationHome home;
    auto host = DefaultsSuite::open("group.bench");
    // Written before the loop, so it is not timed; host then lives until the function ends.
    host->setObject("orvel.hostHeartbeat", orvel::platform::Date::fromSecondsSince1970(1766000000));
    for (auto _ : state) {
        auto suite = DefaultsSuite::open("group.bench");
        benchmark::DoNotOptimize(suite->stringForKey("widget.appearance"));
    }
}
BENCHMARK(openAndReadStringWhileAnotherConnectionIsOpen);

void readSnapshotData(benchmark::State& state) {
    TemporaryConfigurationHome home;
    auto suite = DefaultsSuite::open("group.bench");
    for (auto _ : state) benchmark::DoNotOptimize(suite->dataForKey("playback.snapshot"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 250000);
}
BENCHMARK(readSnapshotData);

void writeString(benchmark::State& state) {
    TemporaryConfigurationHome home;
    auto suite = DefaultsSuite::open("group.bench");
    // Same key and value each time, so after the first iteration this measures overwriting, not a
    // growing table.
    for (auto _ : state) suite->setObject("widget.clickAction", std::string("openOrvel"));
}
BENCHMARK(writeString);

}  // namespace

BENCHMARK_MAIN();
