// Bytes to palette on the artwork corpus (bench/make_artwork_corpus.py), beside the floor it is
// measured against: libjpeg-turbo decoding the same files alone at the same DCT scale.
//
//     palette_benchmark [--corpus DIR] [benchmark flags]   (DIR defaults to $ORVEL_ARTWORK_CORPUS,
//                                                          then bench/corpus next to this file)
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "artwork/artwork_palette.h"
#include "artwork_corpus.h"
#include "artwork/artwork_palette_cache.h"
#include "platform/image/image_source.h"
#include "platform/image/remembered_images.h"

namespace {

std::vector<std::vector<std::uint8_t>> corpus;
std::vector<std::string> corpusNames;

void loadCorpus(const std::filesystem::path& directory) {
    for (const auto& path : orvel::bench::artworkCorpusFiles(directory)) {
        corpusNames.push_back(path.stem().string());
        std::ifstream file(path, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

// The floor: TurboJPEG's own decode at the smallest scaling factor that still gives at least the
// thumbnail size on the longer side (what the image module asks libjpeg for), to RGBA.
struct ScaledJpegDecoder {
    tjhandle decompressor = tjInitDecompress();
    std::vector<std::uint8_t> pixels;
    ~ScaledJpegDecoder() { tjDestroy(decompressor); }

    void decode(const std::vector<std::uint8_t>& bytes) {
        int factorCount = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        tjDecompressHeader3(decompressor, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace);
        int scaledWidth = width, scaledHeight = height;
        for (int factor = 0; factor < factorCount; ++factor) {
            if (factors[factor].denom != 8 || factors[factor].num > 8) continue;
            const int candidateWidth = TJSCALED(width, factors[factor]);
            const int candidateHeight = TJSCALED(height, factors[factor]);
            if (std::max(candidateWidth, candidateHeight) >= orvel::platform::thumbnailMaximumPixelSize &&
                candidateWidth * candidateHeight < scaledWidth * scaledHeight) {
                scaledWidth = candidateWidth;
                scaledHeight = candidateHeight;
            }
        }
        pixels.resize(static_cast<std::size_t>(scaledWidth) * scaledHeight * 4);
        tjDecompress2(decompressor, bytes.data(), bytes.size(), pixels.data(), scaledWidth, scaledWidth * 4, scaledHeight, TJPF_RGBA, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
};

void decodeScaledJpegOnly(benchmark::State& state) {
    ScaledJpegDecoder decoder;
    std::size_t index = 0;
    for (auto _ : state) decoder.decode(corpus[index++ % corpus.size()]);
    state.counters["images"] = static_cast<double>(corpus.size());
}

// The floor and the palette of the same image one right after the other, so that both see the
// same machine: on a shared machine load drifts between separate benchmarks. Reports the two
// times per image and their ratio as counters.
// `only` names one image of the corpus to time alone (the goal holds image by image); by
// default the pass goes round the whole corpus.
void pairedFloorAndPalette(benchmark::State& state, std::optional<std::size_t> only = std::nullopt) {
    using Clock = std::chrono::steady_clock;
    ScaledJpegDecoder decoder;
    Clock::duration floorTime{}, paletteTime{};
    std::size_t index = 0;
    for (auto _ : state) {
        const auto& bytes = corpus[only ? *only : index++ % corpus.size()];
        orvel::platform::forgetRememberedImages();  // the palette decodes every time, as a new artwork does
        const auto started = Clock::now();
        decoder.decode(bytes);
        const auto decoded = Clock::now();
        auto palette = orvel::extractArtworkPalette(bytes);
        benchmark::DoNotOptimize(palette);
        const auto finished = Clock::now();
        floorTime += decoded - started;
        paletteTime += finished - decoded;
    }
    const double images = static_cast<double>(state.iterations());
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floorTime).count() / images;
    state.counters["palette_us"] = std::chrono::duration<double, std::micro>(paletteTime).count() / images;
    state.counters["ratio"] = std::chrono::duration<double>(paletteTime) / std::chrono::duration<double>(floorTime);
}

void decodeThumbnail(benchmark::State& state) {
    std::size_t index = 0;
    for (auto _ : state) {
        const auto& bytes = corpus[index++ % corpus.size()];
        auto thumbnail = orvel::platform::decodeThumbnail(*orvel::platform::createImageSource(bytes));
        benchmark::DoNotOptimize(thumbnail);
    }
}

void extractPalette(benchmark::State& state) {
    std::size_t index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orvel::platform::forgetRememberedImages();  // the palette decodes every time, as a new artwork does
        state.ResumeTiming();
        auto palette = orvel::extractArtworkPalette(corpus[index++ % corpus.size()]);
        benchmark::DoNotOptimize(palette);
    }
}

// A render's second and later requests: one comparison of the bytes under the lock.
void cachedPaletteHit(benchmark::State& state) {
    const std::optional<orvel::platform::Bytes> artwork = corpus.front();
    orvel::cachedArtworkPalette(artwork);
    for (auto _ : state) {
        auto palette = orvel::cachedArtworkPalette(artwork);
        benchmark::DoNotOptimize(palette);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<orvel::bench::ArtworkCorpusArguments> arguments = orvel::bench::artworkCorpusArguments(argc, argv, "palette_benchmark");
    if (!arguments) return 2;
    const std::filesystem::path& directory = arguments->directory;
    loadCorpus(directory);
    if (corpus.empty()) {
        std::fprintf(stderr, "palette_benchmark: no .jpg files in %s\n", directory.c_str());
        return 2;
    }
    int count = static_cast<int>(arguments->benchmarkArguments.size());
    benchmark::Initialize(&count, arguments->benchmarkArguments.data());
    // On a shared machine the fastest repetition is the steadiest figure; it is reported beside
    // the usual mean and median.
    const auto fastest = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
    benchmark::RegisterBenchmark("DecodeScaledJpegOnly", decodeScaledJpegOnly)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("DecodeThumbnail", decodeThumbnail)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("BytesToPalette", extractPalette)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("PairedFloorAndPalette", [](benchmark::State& state) { pairedFloorAndPalette(state); })->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("CachedPaletteHit", cachedPaletteHit)->Unit(benchmark::kNanosecond)->ComputeStatistics("min", fastest);
    for (std::size_t image = 0; image < corpus.size(); ++image) {
        benchmark::RegisterBenchmark(("PairedFloorAndPaletteOf/" + corpusNames[image]).c_str(),
                                     [image](benchmark::State& state) { pairedFloorAndPalette(state, image); })
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
