// The palette's bucket pass alone, over the 32 × 32 samples of the artwork corpus
// (bench/make_artwork_corpus.py), in both its forms.
//
//     palette_bucket_benchmark [--corpus DIR] [benchmark flags]   (DIR defaults to
//                              $ORVEL_ARTWORK_CORPUS, then bench/corpus next to this file)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "artwork/palette_buckets.h"
#include "artwork_corpus.h"
#include "platform/image/image_resample.h"
#include "platform/image/remembered_images.h"

namespace {

using orvel::palette_buckets::BucketScan;
using Sample = std::array<std::uint8_t, orvel::palette_buckets::sampleByteCount>;

// Filled by loadSamples before a benchmark is registered, and only read after that. tallyBuckets
// takes an index modulo its size, so it must not be empty; main returns before registering when it
// is.
std::vector<Sample> samples;

// Each picture's sample as the palette takes it: its thumbnail stretched over the square.
void loadSamples(const std::filesystem::path& directory) {
    for (const auto& path : orvel::bench::artworkCorpusFiles(directory)) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const auto thumbnail = orvel::platform::rememberedThumbnail(bytes);
        Sample sample;
        // A picture that gives no thumbnail or cannot be resampled is left out, so there may be
        // fewer samples than files.
        if (thumbnail && orvel::platform::image_decoding::resampleImageInto(*thumbnail, {32, 32}, orvel::platform::image_decoding::ResampleFilter::tent,
                                                                          sample)) {
            samples.push_back(sample);
        }
        // Nothing remembered for one picture is carried over to the next.
        orvel::platform::forgetRememberedImages();
    }
}

void tallyBuckets(benchmark::State& state, BucketScan scan) {
    // One tally serves every iteration, so constructing it stays outside the timed loop.
    orvel::palette_buckets::BucketTally tally;
    std::size_t index = 0;
    double buckets = 0;
    for (auto _ : state) {
        orvel::palette_buckets::tallyBuckets(samples[index++ % samples.size()], tally, scan);
        benchmark::DoNotOptimize(tally);
        // Summed over the run and divided by the iterations when reported: three samples with 10,
        // 12 and 14 buckets give 12.
        buckets += static_cast<double>(tally.bucketCount);
    }
    state.counters["buckets"] = benchmark::Counter(buckets, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
    // `--corpus` and its folder are taken out here, so the benchmark library sees only the program
    // name and its own flags.
    std::optional<orvel::bench::ArtworkCorpusArguments> arguments = orvel::bench::artworkCorpusArguments(argc, argv, "palette_bucket_benchmark");
    if (!arguments) return 2;
    const std::filesystem::path& directory = arguments->directory;
    loadSamples(directory);
    if (samples.empty()) {
        std::fprintf(stderr, "palette_bucket_benchmark: no readable .jpg files in %s\n", directory.c_str());
        return 2;
    }
    int count = static_cast<int>(arguments->benchmarkArguments.size());
    benchmark::Initialize(&count, arguments->benchmarkArguments.data());
    // Dereferences the smallest element, so it needs at least one value; the library calls it with
    // one per repetition.
    const auto fastest = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
    // Both forms start at the first sample and go round the same list in the same order, so their
    // times compare like with like.
    benchmark::RegisterBenchmark("TallyBuckets/widest", [](benchmark::State& state) { tallyBuckets(state, BucketScan::widest); })
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("TallyBuckets/portable", [](benchmark::State& state) { tallyBuckets(state, BucketScan::portable); })
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", fastest);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
