// What the stale-process check costs each snapshot and timeline request: one read of the
// bundle's Info.plist, one property-list parse and one stat of the executable.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/bundle/main_bundle.h"
#include "platform/bundle/property_list.h"

namespace {

namespace fs = std::filesystem;

// Owns a temporary bundle directory on disk from construction to destruction, so its paths are
// usable only while the object lives.
struct BenchBundle {
    fs::path root;
    fs::path info;
    fs::path executable;
    BenchBundle() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string,
        // and it holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "orvel-stale-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        fs::create_directories(root / "Contents" / "MacOS");
        info = root / "Contents" / "Info.plist";
        executable = root / "Contents" / "MacOS" / "orvel-widgets";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(info) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key><string>app.orvel.Orvel.widgets</string>
	<key>CFBundleExecutable</key><string>orvel-widgets</string>
	<key>CFBundleName</key><string>OrvelWidgets</string>
	<key>CFBundlePackageType</key><string>XPC!</string>
	<key>CFBundleShortVersionString</key><string>0.1</string>
	<key>CFBundleVersion</key><string>42</string>
</dict>
</plist>
)";
        std::ofstream(executable) << "binary";
    }
    ~BenchBundle() { fs::remove_all(root); }
};

void staleCheck(benchmark::State& state) {
    // Built outside the loop, so creating the files is not timed.
    BenchBundle bundle;
    for (auto _ : state) {
        auto read = orvel::platform::readFileContents(bundle.info);
        // The dereferences here and below are unchecked: they rely on the constructor having
        // written a plist that can be read and parsed.
        auto list = orvel::platform::propertyListFromData(*read.bytes);
        auto build = orvel::platform::dictionaryString(*list, "CFBundleVersion");
        auto inode = orvel::platform::fileSystemFileNumber(bundle.executable);
        benchmark::DoNotOptimize(build);
        benchmark::DoNotOptimize(inode);
    }
}
BENCHMARK(staleCheck);

}  // namespace

BENCHMARK_MAIN();
