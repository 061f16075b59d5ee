// The area-average reduction the decoders run as rows arrive, on its own: the render's artwork
// (a 640² JPEG decoded at 5/8, drawn at 340 px) and the palette's sample (80² to 48²).
//
//     row_reduction_benchmark [benchmark flags]
// For instruction counts, bench/row_reduction_instructions.sh BUILD_DIR (callgrind, one reduction each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/image/image_resample.h"

namespace {

using orvel::platform::DecodedImage;
using orvel::platform::ImageSize;

// A premultiplied picture with some texture, so that no sum is trivially zero.
std::vector<std::uint8_t> texturedPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint32_t state = 12345;
    for (std::size_t index = 0; index < pixels.size(); index += 4) {
        state = state * 1664525u + 1013904223u;
        const auto alpha = static_cast<std::uint8_t>(128 + (state >> 25));
        for (std::size_t channel = 0; channel < 3; ++channel) {
            pixels[index + channel] = static_cast<std::uint8_t>(((state >> (channel * 8)) & 0xff) * alpha / 255);
        }
        pixels[index + 3] = alpha;
    }
    return pixels;
}

void reduce(benchmark::State& state, int sourceSide, int targetSide, std::size_t rowsAtOnce) {
    const std::vector<std::uint8_t> pixels = texturedPixels(sourceSide, sourceSide);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < sourceSide; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sourceSide) * 4);
    for (auto _ : state) {
        DecodedImage target{.width = targetSide, .height = targetSide, .stride = static_cast<std::size_t>(targetSide) * 4};
        target.pixels.resize(target.stride * static_cast<std::size_t>(targetSide));
        orvel::platform::image_decoding::RowReducer reducer({sourceSide, sourceSide}, target);
        for (std::size_t row = 0; row < rows.size(); row += rowsAtOnce) {
            reducer.addRows(rows.data() + row, std::min(rowsAtOnce, rows.size() - row));
        }
        benchmark::DoNotOptimize(target.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * sourceSide * sourceSide);
}

BENCHMARK_CAPTURE(reduce, artwork_400_to_340, 400, 340, 8);
BENCHMARK_CAPTURE(reduce, sample_80_to_48, 80, 48, 8);
BENCHMARK_CAPTURE(reduce, artwork_400_to_340_one_row_at_a_time, 400, 340, 1);

}  // namespace

BENCHMARK_MAIN();
