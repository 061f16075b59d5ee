#include "ui/bilinear_upscale.h"

#include "platform/system/processor_features.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orvel::ui {
namespace {

constexpr int weightBits = 7;
constexpr int weightWhole = 1 << weightBits;

// An output pixel's two source pixels along one axis: the first's index in a line padded with one
// transparent pixel before it and two after (0 and length + 1 are transparent), and the second's
// weight in 128ths.
struct Tap {
    int index = 0;
    int weight = 0;
};

std::vector<Tap> tapsAlong(int start, int count, double origin, int factor, int sourceLength) {
    std::vector<Tap> taps(static_cast<std::size_t>(count));
    for (int offset = 0; offset < count; ++offset) {
        // The output pixel's centre in source pixels less half a pixel, in 16.16 fixed point as the
        // filter walks it, truncated to 7 bits of weight.
        const double position = (start + offset + 0.5 - origin) / factor - 0.5;
        const auto fixed = static_cast<std::int64_t>(std::floor(position * 65536.0));
        const std::int64_t first = fixed >> 16;
        Tap tap{static_cast<int>(first + 1), static_cast<int>((fixed >> (16 - weightBits)) & (weightWhole - 1))};
        if (first < -1) tap = {0, 0};
        if (first >= sourceLength) tap = {sourceLength + 1, 0};
        taps[static_cast<std::size_t>(offset)] = tap;
    }
    return taps;
}

// A pixel's four bytes, each in 16 bits of its own: weighted sums of two pixels stay in their lanes.
std::uint64_t spread(std::uint32_t pixel) {
    const std::uint64_t value = pixel;
    return (value & 0xff) | ((value & 0xff00) << 8) | ((value & 0xff0000) << 16) | ((value & 0xff000000) << 24);
}

// One source line blended across: four 16-bit sums (at most 255 × 128) an output pixel.
void widenLine(const std::uint32_t* padded, const std::vector<Tap>& taps, std::size_t first, std::uint16_t* out) {
    for (std::size_t pixel = first; pixel < taps.size(); ++pixel) {
        const Tap tap = taps[pixel];
        const std::uint64_t sums = spread(padded[tap.index]) * static_cast<std::uint64_t>(weightWhole - tap.weight) +
                                   spread(padded[tap.index + 1]) * static_cast<std::uint64_t>(tap.weight);
        for (int lane = 0; lane < 4; ++lane) out[pixel * 4 + static_cast<std::size_t>(lane)] = static_cast<std::uint16_t>(sums >> (16 * lane));
    }
}

// Two widened lines blended down into output pixels; the division truncates, as the filter does.
void blendLinesPortably(const std::uint16_t* top, const std::uint16_t* bottom, int weight, int first, int pixels,
                        std::uint32_t* out) {
    const int topWeight = weightWhole - weight;
    for (int pixel = first; pixel < pixels; ++pixel) {
        std::uint32_t value = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int index = pixel * 4 + lane;
            const auto channel = static_cast<std::uint32_t>((top[index] * topWeight + bottom[index] * weight) >> (2 * weightBits));
            value |= channel << (8 * lane);
        }
        out[pixel] = value;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The columns' taps as the wide widening reads them: first indices, and each second weight in all
// four lanes of its pixel.
struct WideColumns {
    std::vector<std::int32_t> indices;
    std::vector<std::uint16_t> weights;
};

WideColumns wideColumnsOf(const std::vector<Tap>& taps) {
    WideColumns columns;
    columns.indices.reserve(taps.size());
    columns.weights.reserve(taps.size() * 4);
    for (const Tap& tap : taps) {
        columns.indices.push_back(tap.index);
        columns.weights.insert(columns.weights.end(), 4, static_cast<std::uint16_t>(tap.weight));
    }
    return columns;
}

// Four pixels' first and second source pixels, weighted and summed into 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i weighted(__m128i first, __m128i second, __m256i secondWeights,
                                                                      __m256i firstWeights) {
    return _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(first), firstWeights),
                            _mm256_mullo_epi16(_mm256_cvtepu8_epi16(second), secondWeights));
}

// Eight output pixels a step: both source pixels of each gathered, widened to 16-bit lanes.
__attribute__((target("avx2"))) void widenLineWide(const std::uint32_t* padded, const WideColumns& columns,
                                                   const std::vector<Tap>& taps, std::uint16_t* out) {
    const auto pixels = static_cast<int>(columns.indices.size());
    const auto* base = reinterpret_cast<const int*>(padded);
    const __m256i whole = _mm256_set1_epi16(weightWhole);
    int pixel = 0;
    for (; pixel + 8 <= pixels; pixel += 8) {
        const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.indices.data() + pixel));
        const __m256i first = _mm256_i32gather_epi32(base, indices, 4);
        const __m256i second = _mm256_i32gather_epi32(base + 1, indices, 4);
        const auto* weights = reinterpret_cast<const __m256i*>(columns.weights.data() + static_cast<std::size_t>(pixel) * 4);
        const __m256i lowWeights = _mm256_loadu_si256(weights);
        const __m256i highWeights = _mm256_loadu_si256(weights + 1);
        auto* target = reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(pixel) * 4);
        _mm256_storeu_si256(target, weighted(_mm256_castsi256_si128(first), _mm256_castsi256_si128(second), lowWeights,
                                             _mm256_sub_epi16(whole, lowWeights)));
        _mm256_storeu_si256(target + 1, weighted(_mm256_extracti128_si256(first, 1), _mm256_extracti128_si256(second, 1),
                                                 highWeights, _mm256_sub_epi16(whole, highWeights)));
    }
    widenLine(padded, taps, static_cast<std::size_t>(pixel), out);
}

// Sixteen lanes (four pixels) of two widened lines blended into 16-bit results.
__attribute__((target("avx2"), always_inline)) inline __m256i blendedLanes(__m256i top, __m256i bottom, __m256i weights) {
    const __m256i low = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), weights), 2 * weightBits);
    const __m256i high = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), weights), 2 * weightBits);
    return _mm256_packus_epi32(low, high);
}

// Eight pixels a step; the lanes are the bytes in memory order, which on this processor is the
// order of a pixel's value.
__attribute__((target("avx2"))) void blendLinesWide(const std::uint16_t* top, const std::uint16_t* bottom, int weight,
                                                    int pixels, std::uint32_t* out) {
    // Each lane pair is a top and a bottom sum: the top's weight in the low half.
    const __m256i weights = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(weight) << 16) |
                                                               static_cast<unsigned>(weightWhole - weight)));
    int pixel = 0;
    for (; pixel + 8 <= pixels; pixel += 8) {
        const auto* topLanes = reinterpret_cast<const __m256i*>(top + pixel * 4);
        const auto* bottomLanes = reinterpret_cast<const __m256i*>(bottom + pixel * 4);
        const __m256i first = blendedLanes(_mm256_loadu_si256(topLanes), _mm256_loadu_si256(bottomLanes), weights);
        const __m256i second = blendedLanes(_mm256_loadu_si256(topLanes + 1), _mm256_loadu_si256(bottomLanes + 1), weights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + pixel),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8));
    }
    blendLinesPortably(top, bottom, weight, pixel, pixels, out);
}

const bool hasWideVectors = platform::processorHasAvx2();
#endif

enum class Blend { widest, portable };

cairo_surface_t* upscale(cairo_surface_t* source, double originX, double originY, int factor, DeviceRect area, Blend blend) {
    if (area.empty() || factor < 1 || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(source);
    const unsigned char* sourceData = cairo_image_surface_get_data(source);
    const int sourceWidth = cairo_image_surface_get_width(source);
    const int sourceHeight = cairo_image_surface_get_height(source);
    const int sourceStride = cairo_image_surface_get_stride(source);
    if (!sourceData || cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32) return nullptr;

    // Every pixel is written below: the memory need not be cleared first.
    const int targetStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, area.width);
    if (targetStride <= 0) return nullptr;
    auto* targetData = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(targetStride) * area.height));
    if (!targetData) return nullptr;

    const std::vector<Tap> columns = tapsAlong(area.x, area.width, originX, factor, sourceWidth);
    const std::vector<Tap> rows = tapsAlong(area.y, area.height, originY, factor, sourceHeight);
#if defined(__x86_64__) && defined(__GNUC__)
    const bool wide = blend == Blend::widest && hasWideVectors;
    const WideColumns wideColumns = wide ? wideColumnsOf(columns) : WideColumns{};
#endif
    const auto lanes = static_cast<std::size_t>(area.width) * 4;
    const std::vector<std::uint16_t> transparent(lanes, 0);
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(sourceWidth) + 3, 0);
    // The two widened lines last made, by padded line index: output rows walk down, so each
    // source line is widened once. A new line goes into the slot the other line in use is not in.
    std::vector<std::uint16_t> widened[2] = {std::vector<std::uint16_t>(lanes), std::vector<std::uint16_t>(lanes)};
    int widenedLine[2] = {-1, -1};
    const auto line = [&](int index, int inUse) -> const std::uint16_t* {
        if (index <= 0 || index > sourceHeight) return transparent.data();
        for (int slot = 0; slot < 2; ++slot) {
            if (widenedLine[slot] == index) return widened[slot].data();
        }
        std::memcpy(padded.data() + 1, sourceData + static_cast<std::ptrdiff_t>(index - 1) * sourceStride,
                    static_cast<std::size_t>(sourceWidth) * 4);
        const int slot = widenedLine[0] == inUse ? 1 : 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide) {
            widenLineWide(padded.data(), wideColumns, columns, widened[slot].data());
        } else {
            widenLine(padded.data(), columns, 0, widened[slot].data());
        }
#else
        widenLine(padded.data(), columns, 0, widened[slot].data());
#endif
        widenedLine[slot] = index;
        return widened[slot].data();
    };
    for (int row = 0; row < area.height; ++row) {
        const Tap tap = rows[static_cast<std::size_t>(row)];
        const std::uint16_t* top = line(tap.index, -1);
        const std::uint16_t* bottom = line(tap.index + 1, tap.index);
        auto* out = reinterpret_cast<std::uint32_t*>(targetData + static_cast<std::ptrdiff_t>(row) * targetStride);
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide) {
            blendLinesWide(top, bottom, tap.weight, area.width, out);
            continue;
        }
#endif
        blendLinesPortably(top, bottom, tap.weight, 0, area.width, out);
    }
    cairo_surface_t* target = cairo_image_surface_create_for_data(targetData, CAIRO_FORMAT_ARGB32, area.width, area.height, targetStride);
    static const cairo_user_data_key_t ownedPixels{};
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(target, &ownedPixels, targetData, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target);
        std::free(targetData);
        return nullptr;
    }
    return target;
}

}  // namespace

cairo_surface_t* upscaleBilinear(cairo_surface_t* source, double originX, double originY, int factor, DeviceRect area) {
    return upscale(source, originX, originY, factor, area, Blend::widest);
}

cairo_surface_t* upscaleBilinearPortably(cairo_surface_t* source, double originX, double originY, int factor,
                                         DeviceRect area) {
    return upscale(source, originX, originY, factor, area, Blend::portable);
}

}  // namespace orvel::ui
