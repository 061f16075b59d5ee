#include "platform/image/image_resample.h"

#include "platform/system/processor_features.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64, AVX2 kernels beside the portable ones, chosen once when loaded. (The portable ones
// can be built alone, so that they are tested on processors that have AVX2.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ORVEL_PORTABLE_REDUCTION)
#define ORVEL_WIDE_REDUCTION 1
#include <immintrin.h>
#endif

namespace orvel::platform::image_decoding {
namespace {

// One pixel's premultiplied R, G, B, A as a vector of four floats (GCC and Clang vector extension).
typedef float Pixel4 __attribute__((vector_size(16)));
typedef std::uint8_t PixelBytes __attribute__((vector_size(4)));

// A pixel's four bytes as floats in one widening conversion (a scalar conversion per channel,
// put back together, costs several times as much in the inner loops).
#if defined(__SSE2__)
// A pixel's four bytes as four 32-bit lanes. Baseline x86-64 has no single widening byte load,
// and the generic conversion comes out as four scalar ones: two unpacks against zero instead.
inline __m128i widenedPixel(const std::uint8_t* bytes) {
    std::int32_t word;
    std::memcpy(&word, bytes, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}
#endif

inline Pixel4 pixelAt(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    return reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(widenedPixel(bytes)));
#else
    PixelBytes value;
    std::memcpy(&value, bytes, sizeof value);
    return __builtin_convertvector(value, Pixel4);
#endif
}

// For each target coordinate, the run of source coordinates it reads and their normalised weights.
struct ResampleTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // `stride` weights per target coordinate
    int stride = 0;
};

ResampleTaps computeTaps(int sourceLength, int targetLength, ResampleFilter filter) {
    const double scale = static_cast<double>(sourceLength) / targetLength;
    const double support = filter == ResampleFilter::areaAverage ? scale / 2 : std::max(scale, 1.0);
    ResampleTaps taps;
    taps.stride = static_cast<int>(std::ceil(support * 2)) + 2;
    const auto stride = static_cast<std::size_t>(taps.stride);
    taps.first.resize(static_cast<std::size_t>(targetLength));
    taps.count.resize(static_cast<std::size_t>(targetLength));
    taps.weights.assign(static_cast<std::size_t>(targetLength) * stride, 0.0f);
    // A target's window spans at most `stride` source pixels, so its raw weights fit here.
    std::vector<double> raw(stride);
    for (int target = 0; target < targetLength; ++target) {
        const double centre = (target + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(sourceLength, static_cast<int>(std::ceil(centre + support)));
        std::size_t length = 0;
        double total = 0;
        for (int source = first; source < last && length < stride; ++source) {
            double weight = 0;
            if (filter == ResampleFilter::areaAverage) {
                // Overlap of [source, source + 1) with the target pixel's footprint.
                weight = std::min<double>(source + 1, centre + support) - std::max<double>(source, centre - support);
            } else {
                weight = 1.0 - std::abs((source + 0.5 - centre) / support);
            }
            weight = std::max(weight, 0.0);
            raw[length++] = weight;
            total += weight;
        }
        // Trim zero-weight ends so the inner loops touch only contributing pixels.
        std::size_t begin = 0;
        std::size_t end = length;
        while (begin < end && raw[begin] <= 0) ++begin;
        while (end > begin && raw[end - 1] <= 0) --end;
        float* weights = taps.weights.data() + static_cast<std::size_t>(target) * stride;
        if (begin == end || total <= 0) {
            // Cannot happen for positive lengths; fall back to the nearest source pixel.
            taps.first[static_cast<std::size_t>(target)] = std::clamp(static_cast<int>(centre), 0, sourceLength - 1);
            taps.count[static_cast<std::size_t>(target)] = 1;
            weights[0] = 1.0f;
            continue;
        }
        taps.first[static_cast<std::size_t>(target)] = first + static_cast<int>(begin);
        taps.count[static_cast<std::size_t>(target)] = static_cast<int>(end - begin);
        for (std::size_t index = begin; index < end; ++index) weights[index - begin] = static_cast<float>(raw[index] / total);
    }
    return taps;
}

typedef std::int32_t Lanes4 __attribute__((vector_size(16)));

// The channel sums of `count` pixels, added in integers (exact) and then made floats.
inline Pixel4 wholeSum(const std::uint8_t* pixels, std::size_t count) {
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (std::size_t index = 0; index < count; ++index) sum = _mm_add_epi32(sum, widenedPixel(pixels + index * 4));
    return reinterpret_cast<Pixel4>(_mm_cvtepi32_ps(sum));
#else
    std::uint32_t sum[4] = {0, 0, 0, 0};
    for (std::size_t index = 0; index < count; ++index) {
        for (std::size_t channel = 0; channel < 4; ++channel) sum[channel] += pixels[index * 4 + channel];
    }
    return Pixel4{static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]), static_cast<float>(sum[3])};
#endif
}

// Four sums rounded to bytes, colour kept within alpha: the premultiplied colour never exceeds
// its alpha, and rounding must not make it do so. Weights are non-negative, so sums are too:
// adding a half and truncating rounds them.
inline void storeRounded(Pixel4 sum, std::uint8_t* out) {
#if defined(__SSE2__)
    // Truncating conversion, narrowed with saturation (values are 0…255 already), then the
    // colour bytes kept within the alpha byte.
    const __m128 rounded = _mm_min_ps(reinterpret_cast<__m128>(sum + 0.5f), _mm_set1_ps(255.0f));
    const __m128i words = _mm_cvttps_epi32(rounded);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(packed >> 24));
    const std::int32_t kept = _mm_cvtsi128_si32(_mm_min_epu8(bytes, alpha));
    std::memcpy(out, &kept, sizeof kept);
#else
    Pixel4 rounded = sum + 0.5f;
    rounded = rounded < 255.0f ? rounded : Pixel4{255.0f, 255.0f, 255.0f, 255.0f};
    Lanes4 bytes = __builtin_convertvector(rounded, Lanes4);
    const Lanes4 alpha = Lanes4{bytes[3], bytes[3], bytes[3], bytes[3]};
    bytes = bytes < alpha ? bytes : alpha;
    const PixelBytes packed = __builtin_convertvector(bytes, PixelBytes);
    std::memcpy(out, &packed, sizeof packed);
#endif
}

#if defined(__SSE2__)
// storeRounded for four pixels at once, as many fours as `count` holds; how many pixels it stored.
// The colour is kept within the alpha before the conversion: truncating and saturating never
// reorder two values, so the smaller of two converted is the converted smaller.
inline __m128i roundedWithinAlpha(const float* sum) {
    const __m128 rounded = _mm_min_ps(_mm_add_ps(_mm_loadu_ps(sum), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_min_ps(rounded, _mm_shuffle_ps(rounded, rounded, 0xff)));
}

std::size_t storeRoundedFour(const float* sums, std::uint8_t* out, std::size_t count) {
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i firstTwo = _mm_packs_epi32(roundedWithinAlpha(sums + x * 4), roundedWithinAlpha(sums + x * 4 + 4));
        const __m128i lastTwo = _mm_packs_epi32(roundedWithinAlpha(sums + x * 4 + 8), roundedWithinAlpha(sums + x * 4 + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(firstTwo, lastTwo));
    }
    return x;
}
#endif

#if defined(ORVEL_WIDE_REDUCTION)
const bool hasWideVectors = processorHasAvx2();

// The same with AVX2, eight pixels a step (two a vector); how many pixels it stored. The colour
// is kept within the alpha once the bytes are packed, for the same reason as above.
__attribute__((target("avx2"))) inline __m256i roundedWide(const float* sum) {
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(_mm256_loadu_ps(sum), _mm256_set1_ps(0.5f)), _mm256_set1_ps(255.0f)));
}

__attribute__((target("avx2"))) std::size_t storeRoundedWide(const float* sums, std::uint8_t* out, std::size_t count) {
    // The packs work within each half: pixels 0, 2, 4, 6 come out in the low half, 1, 3, 5, 7 in the high one.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i alphaOfEachPixel = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11,
                                                      11, 15, 15, 15, 15);
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const float* in = sums + x * 4;
        const __m256i low = _mm256_packs_epi32(roundedWide(in), roundedWide(in + 8));
        const __m256i high = _mm256_packs_epi32(roundedWide(in + 16), roundedWide(in + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_min_epu8(bytes, _mm256_shuffle_epi8(bytes, alphaOfEachPixel)));
    }
    return x;
}
#endif

// A row of `count` pixel sums rounded to bytes, as storeRounded one at a time would.
void storeRoundedRow(const float* sums, std::uint8_t* out, std::size_t count) {
    std::size_t x = 0;
#if defined(ORVEL_WIDE_REDUCTION)
    if (hasWideVectors) x = storeRoundedWide(sums, out, count);
#endif
#if defined(__SSE2__)
    x += storeRoundedFour(sums + x * 4, out + x * 4, count - x);
#endif
    for (; x < count; ++x) {
        Pixel4 sum;
        std::memcpy(&sum, sums + x * 4, sizeof sum);
        storeRounded(sum, out + x * 4);
    }
}

#if defined(ORVEL_WIDE_REDUCTION)
// The rows pass with AVX2, two source rows at once: a vector holds one pixel of each row, the
// upper row in its low half, so that both halves take the same taps. Each half keeps the two
// running sums of the portable pass (even taps and odd taps), fed in the same order; the first
// tap of each stands for its addition to zeros, which gives it exactly (shares are never -0).
// A band of such row pairs is converted first, and each target pixel's taps are then applied to
// the whole band, so that its weights are fetched once a band rather than once a row pair.
constexpr std::size_t pairedBandBytes = 16u << 10;

// Eight pixels of two rows, side by side: within each half, pixels 0, 1 (4, 5) of both rows
// (upper first) in `low`, 2, 3 (6, 7) in `high`.
struct InterleavedPixels {
    __m256i low;
    __m256i high;
};

__attribute__((target("avx2"))) inline InterleavedPixels interleavedEight(const std::uint8_t* upper, const std::uint8_t* lower) {
    const __m256i upperPixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i lowerPixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    return {_mm256_unpacklo_epi32(upperPixels, lowerPixels), _mm256_unpackhi_epi32(upperPixels, lowerPixels)};
}

// Two pixels of both rows (upper, lower, upper, lower) as sixteen floats.
__attribute__((target("avx2"))) inline void widenTwoPairs(__m128i twoPairs, float* out) {
    _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(twoPairs)));
    _mm256_storeu_ps(out + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(twoPairs, twoPairs))));
}

// Two source rows as floats, a pixel of each per eight floats (upper row first).
__attribute__((target("avx2"))) inline void widenRowPair(const std::uint8_t* upper, const std::uint8_t* lower, float* pairedRow,
                                                         std::size_t width) {
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const InterleavedPixels pixels = interleavedEight(upper + x * 4, lower + x * 4);
        float* out = pairedRow + x * 8;
        widenTwoPairs(_mm256_castsi256_si128(pixels.low), out);
        widenTwoPairs(_mm256_castsi256_si128(pixels.high), out + 16);
        widenTwoPairs(_mm256_extracti128_si256(pixels.low, 1), out + 32);
        widenTwoPairs(_mm256_extracti128_si256(pixels.high, 1), out + 48);
    }
    for (; x < width; ++x) {
        std::int32_t upperWord, lowerWord;
        std::memcpy(&upperWord, upper + x * 4, sizeof upperWord);
        std::memcpy(&lowerWord, lower + x * 4, sizeof lowerWord);
        const __m128i bytes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(upperWord), _mm_cvtsi32_si128(lowerWord));
        _mm256_storeu_ps(pairedRow + x * 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    }
}

// One target pixel's taps over `pairs` converted row pairs (`pairFloats` apart): `Taps` of them,
// or `count` when Taps is 0, so that the common short filters keep their weights in registers.
// The upper row's sums go to `out`, the lower row's `rowStride` floats further (none for a last,
// unpaired row: `unpairedLast`).
// A tap's weight in all lanes: broadcast once beforehand for a fixed count, at each use otherwise.
template <int Taps>
__attribute__((target("avx2"))) inline __m256 tapWeight(const __m256* fixed, const float* weights, int tap) {
    if constexpr (Taps > 0) {
        return fixed[tap];
    } else {
        return _mm256_broadcast_ss(weights + tap);
    }
}

template <int Taps>
__attribute__((target("avx2"))) void applyTapsToPairs(const float* pixel, std::size_t pairFloats, std::size_t pairs, const float* weights,
                                                      int count, float* out, std::size_t rowStride, bool unpairedLast) {
    if constexpr (Taps > 0) count = Taps;
    __m256 fixed[Taps > 0 ? Taps : 1];
    if constexpr (Taps > 0) {
        for (int tap = 0; tap < Taps; ++tap) fixed[tap] = _mm256_broadcast_ss(weights + tap);
    }
    for (std::size_t pair = 0; pair < pairs; ++pair, pixel += pairFloats, out += rowStride * 2) {
        __m256 even = _mm256_mul_ps(tapWeight<Taps>(fixed, weights, 0), _mm256_loadu_ps(pixel));
        __m256 odd = _mm256_setzero_ps();
        if (count > 1) odd = _mm256_mul_ps(tapWeight<Taps>(fixed, weights, 1), _mm256_loadu_ps(pixel + 8));
        for (int tap = 2; tap + 1 < count; tap += 2) {
            even = _mm256_add_ps(even, _mm256_mul_ps(tapWeight<Taps>(fixed, weights, tap), _mm256_loadu_ps(pixel + static_cast<std::size_t>(tap) * 8)));
            odd = _mm256_add_ps(odd, _mm256_mul_ps(tapWeight<Taps>(fixed, weights, tap + 1), _mm256_loadu_ps(pixel + static_cast<std::size_t>(tap + 1) * 8)));
        }
        if (count > 2 && count % 2 != 0) {
            even = _mm256_add_ps(even, _mm256_mul_ps(tapWeight<Taps>(fixed, weights, count - 1), _mm256_loadu_ps(pixel + static_cast<std::size_t>(count - 1) * 8)));
        }
        const __m256 sums = _mm256_add_ps(even, odd);
        _mm_storeu_ps(out, _mm256_castps256_ps128(sums));
        if (!unpairedLast || pair + 1 < pairs) _mm_storeu_ps(out + rowStride, _mm256_extractf128_ps(sums, 1));
    }
}

__attribute__((target("avx2"))) void resampleRowsWide(const DecodedImage& source, const ResampleTaps& columns, float* pairedRows,
                                                      std::size_t bandPairs, Pixel4* horizontal, std::size_t targetWidth) {
    const auto width = static_cast<std::size_t>(source.width);
    const auto height = static_cast<std::size_t>(source.height);
    const auto stride = static_cast<std::size_t>(columns.stride);
    const std::size_t pairFloats = width * 8;
    const std::size_t rowStride = targetWidth * 4;
    const std::size_t pairs = (height + 1) / 2;
    for (std::size_t bandStart = 0; bandStart < pairs; bandStart += bandPairs) {
        const std::size_t bandEnd = std::min(pairs, bandStart + bandPairs);
        for (std::size_t pair = bandStart; pair < bandEnd; ++pair) {
            const std::uint8_t* upper = source.pixels.data() + pair * 2 * source.stride;
            // A last row without a partner is paired with itself and only its low half kept.
            widenRowPair(upper, pair * 2 + 1 < height ? upper + source.stride : upper, pairedRows + (pair - bandStart) * pairFloats, width);
        }
        const bool unpairedLast = bandEnd == pairs && height % 2 != 0;
        float* const bandOut = reinterpret_cast<float*>(horizontal + bandStart * 2 * targetWidth);
        for (std::size_t target = 0; target < targetWidth; ++target) {
            const float* pixel = pairedRows + static_cast<std::size_t>(columns.first[target]) * 8;
            const float* weights = columns.weights.data() + target * stride;
            const int count = columns.count[target];
            float* out = bandOut + target * 4;
            const std::size_t bandSize = bandEnd - bandStart;
            switch (count) {
                case 1: applyTapsToPairs<1>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
                case 2: applyTapsToPairs<2>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
                case 3: applyTapsToPairs<3>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
                case 4: applyTapsToPairs<4>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
                case 5: applyTapsToPairs<5>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
                default: applyTapsToPairs<0>(pixel, pairFloats, bandSize, weights, count, out, rowStride, unpairedLast); break;
            }
        }
    }
}
#endif

// One target row of the columns pass: each pixel's taps (rows of `stride` pixels from `in`)
// added in registers in tap order, the first one standing for its addition to zeros.
#if defined(ORVEL_WIDE_REDUCTION)
template <int Taps>
__attribute__((target("avx2"))) void sumTapsWideOf(const Pixel4* in, std::size_t stride, const float* weights, int count, Pixel4* sums,
                                                   std::size_t width) {
    if constexpr (Taps > 0) count = Taps;
    __m256 fixed[Taps > 0 ? Taps : 1];
    if constexpr (Taps > 0) {
        for (int tap = 0; tap < Taps; ++tap) fixed[tap] = _mm256_broadcast_ss(weights + tap);
    }
    const float* floats = reinterpret_cast<const float*>(in);
    const std::size_t floatStride = stride * 4;
    std::size_t x = 0;
    for (; x + 2 <= width; x += 2) {
        __m256 sum = _mm256_mul_ps(tapWeight<Taps>(fixed, weights, 0), _mm256_loadu_ps(floats + x * 4));
        for (int tap = 1; tap < count; ++tap) {
            const __m256 share =
                _mm256_mul_ps(tapWeight<Taps>(fixed, weights, tap), _mm256_loadu_ps(floats + static_cast<std::size_t>(tap) * floatStride + x * 4));
            sum = _mm256_add_ps(sum, share);
        }
        _mm256_storeu_ps(reinterpret_cast<float*>(sums + x), sum);
    }
    for (; x < width; ++x) {
        Pixel4 sum = weights[0] * in[x];
        for (int tap = 1; tap < count; ++tap) sum += weights[tap] * in[static_cast<std::size_t>(tap) * stride + x];
        sums[x] = sum;
    }
}

__attribute__((target("avx2"))) void sumTapsWide(const Pixel4* in, std::size_t stride, const float* weights, int count, Pixel4* sums,
                                                 std::size_t width) {
    switch (count) {
        case 1: return sumTapsWideOf<1>(in, stride, weights, count, sums, width);
        case 2: return sumTapsWideOf<2>(in, stride, weights, count, sums, width);
        case 3: return sumTapsWideOf<3>(in, stride, weights, count, sums, width);
        case 4: return sumTapsWideOf<4>(in, stride, weights, count, sums, width);
        case 5: return sumTapsWideOf<5>(in, stride, weights, count, sums, width);
        default: return sumTapsWideOf<0>(in, stride, weights, count, sums, width);
    }
}
#endif

void sumTaps(const Pixel4* in, std::size_t stride, const float* weights, int count, Pixel4* sums, std::size_t width) {
#if defined(ORVEL_WIDE_REDUCTION)
    if (hasWideVectors) return sumTapsWide(in, stride, weights, count, sums, width);
#endif
    for (std::size_t x = 0; x < width; ++x) {
        Pixel4 sum = weights[0] * in[x];
        for (int tap = 1; tap < count; ++tap) sum += weights[tap] * in[static_cast<std::size_t>(tap) * stride + x];
        sums[x] = sum;
    }
}

}  // namespace

bool resampleImageInto(const DecodedImage& source, ImageSize targetSize, ResampleFilter filter, std::span<std::uint8_t> pixels) {
    if (targetSize.width <= 0 || targetSize.height <= 0 || source.width <= 0 || source.height <= 0) return false;
    const auto targetWidth = static_cast<std::size_t>(targetSize.width);
    const auto targetHeight = static_cast<std::size_t>(targetSize.height);
    if (pixels.size() != targetWidth * 4 * targetHeight) return false;
    const auto sourceWidth = static_cast<std::size_t>(source.width);
    const auto sourceHeight = static_cast<std::size_t>(source.height);
    if (source.stride < sourceWidth * 4 || source.pixels.size() < source.stride * (sourceHeight - 1) + sourceWidth * 4) return false;
    try {
        if (targetSize.width == source.width && targetSize.height == source.height) {
            for (std::size_t y = 0; y < sourceHeight; ++y) {
                std::memcpy(pixels.data() + y * targetWidth * 4, source.pixels.data() + y * source.stride, targetWidth * 4);
            }
            return true;
        }
        const ResampleTaps columns = computeTaps(source.width, targetSize.width, filter);
        // A square's rows take the same taps as its columns.
        const bool sameTaps = source.width == source.height && targetSize.width == targetSize.height;
        const ResampleTaps rowTaps = sameTaps ? ResampleTaps{} : computeTaps(source.height, targetSize.height, filter);
        const ResampleTaps& rows = sameTaps ? columns : rowTaps;

        // Rows first, into floats: sourceHeight rows of targetWidth pixels, one four-lane vector
        // (R, G, B, A) per pixel so that each tap is a single multiply-add; then converted source
        // rows (one, or a band of row pairs), then a row of column sums, all in one block.
        // Every element is written before it is read, so the block is not cleared first.
        std::size_t sourceRows = 1;  // of converted source pixels, in pairs of rows for the wide pass
#if defined(ORVEL_WIDE_REDUCTION)
        const std::size_t bandPairs = std::clamp<std::size_t>(pairedBandBytes / (sourceWidth * 2 * sizeof(Pixel4)), 1, (sourceHeight + 1) / 2);
        if (hasWideVectors) sourceRows = bandPairs * 2;
#endif
        const std::unique_ptr<Pixel4[]> block =
            std::make_unique_for_overwrite<Pixel4[]>(sourceHeight * targetWidth + sourceWidth * sourceRows + targetWidth);
        Pixel4* const horizontal = block.get();
        Pixel4* const sourceRow = horizontal + sourceHeight * targetWidth;
        Pixel4* const sums = sourceRow + sourceWidth * sourceRows;
#if defined(ORVEL_WIDE_REDUCTION)
        if (hasWideVectors) {
            resampleRowsWide(source, columns, reinterpret_cast<float*>(sourceRow), bandPairs, horizontal, targetWidth);
        } else
#endif
        for (std::size_t y = 0; y < sourceHeight; ++y) {
            const std::uint8_t* row = source.pixels.data() + y * source.stride;
            for (std::size_t x = 0; x < sourceWidth; ++x) {
                sourceRow[x] = pixelAt(row + x * 4);
            }
            Pixel4* out = horizontal + y * targetWidth;
            for (std::size_t x = 0; x < targetWidth; ++x) {
                const int count = columns.count[x];
                const float* weights = columns.weights.data() + x * static_cast<std::size_t>(columns.stride);
                const Pixel4* pixel = sourceRow + columns.first[x];
                // Two running sums, so that consecutive taps do not wait on each other.
                Pixel4 even{0, 0, 0, 0};
                Pixel4 odd{0, 0, 0, 0};
                int tap = 0;
                for (; tap + 1 < count; tap += 2) {
                    even += weights[tap] * pixel[tap];
                    odd += weights[tap + 1] * pixel[tap + 1];
                }
                if (tap < count) even += weights[tap] * pixel[tap];
                out[x] = even + odd;
            }
        }

        for (std::size_t y = 0; y < targetHeight; ++y) {
            const float* weights = rows.weights.data() + y * static_cast<std::size_t>(rows.stride);
            sumTaps(horizontal + static_cast<std::size_t>(rows.first[y]) * targetWidth, targetWidth, weights, rows.count[y], sums, targetWidth);
            storeRoundedRow(reinterpret_cast<const float*>(sums), pixels.data() + y * targetWidth * 4, targetWidth);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<DecodedImage> resampleImage(const DecodedImage& source, ImageSize targetSize, ResampleFilter filter) {
    if (targetSize.width <= 0 || targetSize.height <= 0 || source.width <= 0 || source.height <= 0) return std::nullopt;
    try {
        if (targetSize.width == source.width && targetSize.height == source.height) return source;
        DecodedImage result;
        result.width = targetSize.width;
        result.height = targetSize.height;
        result.stride = static_cast<std::size_t>(targetSize.width) * 4;
        result.pixels.resize(result.stride * static_cast<std::size_t>(targetSize.height));
        if (!resampleImageInto(source, targetSize, filter, result.pixels)) return std::nullopt;
        return result;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace orvel::platform::image_decoding

namespace orvel::platform::image_decoding {

ImageSize boundedSize(ImageSize size, int longestSide) {
    const int longer = std::max(size.width, size.height);
    if (longestSide <= 0 || longer <= longestSide) return size;
    const double scale = static_cast<double>(longestSide) / longer;
    const auto scaled = [&](int length) { return std::clamp(static_cast<int>(std::lround(length * scale)), 1, longestSide); };
    return {scaled(size.width), scaled(size.height)};
}

namespace {

// The walk over the source columns, done once: what it would add to each target column and in
// which order, into `terms` (targetWidth of them). False when a column would get terms in another
// form (a column skipped, or a term after the column's last straddling source column), which only
// enlarging gives.
bool columnTermsOf(const int* firstColumn, const float* firstWeight, const int* wholeRunEnd, std::size_t width, int targetWidth,
                   float columnScale, ReducedColumnTerms* terms) {
    if (width == 0 || targetWidth <= 0 || firstColumn[0] != 0) return false;
    // A column has ended once its straddling source column is known: `last` is -1 until then.
    std::fill_n(terms, static_cast<std::size_t>(targetWidth), ReducedColumnTerms{.last = -1});
    int column = 0;
    for (std::size_t x = 0; x < width;) {
        if (firstColumn[x] != column && firstColumn[x] != column + 1) return false;
        column = firstColumn[x];
        ReducedColumnTerms& term = terms[static_cast<std::size_t>(column)];
        if (term.last >= 0) return false;
        const auto runEnd = static_cast<std::size_t>(wholeRunEnd[x]);
        if (runEnd > x) {
            if (term.runLength > 0) return false;
            term.runStart = static_cast<int>(x);
            term.runLength = static_cast<int>(runEnd - x);
            x = runEnd;
            continue;
        }
        term.last = static_cast<int>(x);
        term.lastWeight = firstWeight[x];
        term.passedWeight = columnScale - firstWeight[x];
        ++x;
    }
    // A column that ends on a boundary has no straddling column: it adds the first source
    // column with a weight of 0, which leaves its sum as it was.
    for (std::size_t index = 0; index < static_cast<std::size_t>(targetWidth); ++index) terms[index].last = std::max(terms[index].last, 0);
    return column == targetWidth - 1;
}

}  // namespace

RowReducer::RowReducer(ImageSize source, DecodedImage& target)
    : sourceWidth_(source.width),
      sourceHeight_(source.height),
      rowScale_(source.height > 0 ? static_cast<double>(target.height) / source.height : 1),
      target_(target) {
    const auto width = static_cast<std::size_t>(std::max(sourceWidth_, 0));
    const auto targetWidth = static_cast<std::size_t>(std::max(target.width, 0));
    const std::size_t sumsFloats = targetWidth * 8;
    const std::size_t rowSumsFloats = (targetWidth * 4 + 4) * std::max(groupedRows, wideGroupedRows);
    integers_ = std::make_unique_for_overwrite<int[]>(width * 2);
    floats_ = std::make_unique_for_overwrite<float[]>(width + sumsFloats + rowSumsFloats);
    firstColumn_ = integers_.get();
    wholeRunEnd_ = firstColumn_ + width;
    firstWeight_ = floats_.get();
    sums_ = firstWeight_ + width;
    rowSums_ = sums_ + sumsFloats;
    const double scale = sourceWidth_ > 0 ? static_cast<double>(target.width) / sourceWidth_ : 1;
    for (std::size_t x = 0; x < width; ++x) {
        const double left = static_cast<double>(x) * scale;
        const double right = static_cast<double>(x + 1) * scale;
        const int column = std::min(static_cast<int>(left), target.width - 1);
        firstColumn_[x] = column;
        // Weights are areas in target pixels: the weights of one target pixel add up to 1.
        firstWeight_[x] = static_cast<float>(std::min<double>(right, column + 1) - left);
    }
    for (std::size_t x = width; x-- > 0;) {
        const bool whole = static_cast<double>(x + 1) * scale <= firstColumn_[x] + 1;
        const bool continues = x + 1 < width && firstColumn_[x + 1] == firstColumn_[x] && wholeRunEnd_[x + 1] > static_cast<int>(x + 1);
        wholeRunEnd_[x] = !whole ? static_cast<int>(x) : continues ? wholeRunEnd_[x + 1] : static_cast<int>(x + 1);
    }
    if (targetWidth > 0) {
        columnTerms_ = std::make_unique_for_overwrite<ReducedColumnTerms[]>(targetWidth);
        if (!columnTermsOf(firstColumn_, firstWeight_, wholeRunEnd_, width, target.width,
                           static_cast<float>(target.width) / static_cast<float>(std::max(sourceWidth_, 1)), columnTerms_.get())) {
            columnTerms_.reset();
        }
    }
#if defined(ORVEL_WIDE_REDUCTION)
    if (columnTerms_ && hasWideVectors) pairedRows_ = std::make_unique_for_overwrite<std::uint8_t[]>(width * 8 * (wideGroupedRows / 2));
#endif
}

void RowReducer::emitRow(int targetRow, std::size_t sums) {
    if (targetRow < 0 || targetRow >= target_.height) return;
    std::uint8_t* out = target_.pixels.data() + static_cast<std::size_t>(targetRow) * target_.stride;
    const auto width = static_cast<std::size_t>(target_.width);
    if (sumsStates_[sums] == SumsState::stale) {
        // No source row reached it (only when enlarging): its sums are zeros.
        std::fill_n(sums_ + sums * width * 4, width * 4, 0.0f);
        sumsStates_[sums] = SumsState::holding;
    }
    storeRoundedRow(sums_ + sums * width * 4, out, width);
}

namespace {

// The share of each target column of `Rows` source rows at once. Source columns go to their
// target columns in order, each to one column and maybe the next, so the two open columns stay
// in registers; the rows share the walk over the columns and each has its own sums, so that the
// adds of one row do not wait on each other's results (each row's arithmetic is the same as alone).
template <std::size_t Rows>
void reduceColumns(const std::uint8_t* const* rows, float* sums, std::size_t sumsStride, const int* firstColumn, const float* firstWeight,
                   const int* wholeRunEnd, std::size_t width, float columnScale) {
    const auto addTo = [&](std::size_t row, int column, Pixel4 value) {
        float* sum = sums + row * sumsStride + static_cast<std::size_t>(column) * 4;  // the spare pixel takes the right edge's rest
        Pixel4 kept;
        std::memcpy(&kept, sum, sizeof kept);
        kept += value;
        std::memcpy(sum, &kept, sizeof kept);
    };
    int column = firstColumn[0];
    Pixel4 current[Rows];
    Pixel4 next[Rows];
    for (std::size_t row = 0; row < Rows; ++row) current[row] = next[row] = Pixel4{0, 0, 0, 0};
    for (std::size_t x = 0; x < width;) {
        const int pixelColumn = firstColumn[x];
        if (pixelColumn != column) {
            for (std::size_t row = 0; row < Rows; ++row) {
                addTo(row, column, current[row]);
                if (pixelColumn == column + 1) {
                    current[row] = next[row];
                } else {
                    addTo(row, column + 1, next[row]);
                    current[row] = Pixel4{0, 0, 0, 0};
                }
                next[row] = Pixel4{0, 0, 0, 0};
            }
            column = pixelColumn;
        }
        const auto runEnd = static_cast<std::size_t>(wholeRunEnd[x]);
        if (runEnd > x) {
            // Columns wholly inside this target column: an integer sum, weighted once.
            for (std::size_t row = 0; row < Rows; ++row) current[row] += columnScale * wholeSum(rows[row] + x * 4, runEnd - x);
            x = runEnd;
            continue;
        }
        const float first = firstWeight[x];
        const float second = columnScale - first;
        for (std::size_t row = 0; row < Rows; ++row) {
            const Pixel4 value = pixelAt(rows[row] + x * 4);
            current[row] += first * value;
            next[row] += second * value;
        }
        ++x;
    }
    for (std::size_t row = 0; row < Rows; ++row) {
        addTo(row, column, current[row]);
        addTo(row, column + 1, next[row]);
    }
}

// The same sums from the column terms, with no test per source column: each target column is its
// terms added in their order, and the share passed on stays in a register for the next column.
// `sums` needs no clearing: every target column is written.
// Adding the first share to zeros gives the share itself (a zero's sign is lost in the rounding).
enum class Accumulation { start, add };

template <std::size_t Rows>
void addColumnTerms(const std::uint8_t* const* rows, float* sums, std::size_t sumsStride, const ReducedColumnTerms* terms,
                    std::size_t columns, float columnScale) {
    Pixel4 passed[Rows];
    for (std::size_t row = 0; row < Rows; ++row) passed[row] = Pixel4{0, 0, 0, 0};
    for (std::size_t column = 0; column < columns; ++column) {
        const ReducedColumnTerms& term = terms[column];
        Pixel4 sum[Rows];
        for (std::size_t row = 0; row < Rows; ++row) sum[row] = passed[row];
        if (term.runLength > 0) {
            const std::size_t start = static_cast<std::size_t>(term.runStart) * 4;
            for (std::size_t row = 0; row < Rows; ++row) {
                sum[row] += columnScale * wholeSum(rows[row] + start, static_cast<std::size_t>(term.runLength));
            }
        }
        const std::size_t last = static_cast<std::size_t>(term.last) * 4;
        for (std::size_t row = 0; row < Rows; ++row) {
            const Pixel4 value = pixelAt(rows[row] + last);
            sum[row] += term.lastWeight * value;
            passed[row] = term.passedWeight * value;
            std::memcpy(sums + row * sumsStride + column * 4, &sum[row], sizeof sum[row]);
        }
    }
}

#if defined(ORVEL_WIDE_REDUCTION)
// The same again with AVX2: two rows a vector, each row in its own half, so that every lane does
// the same multiplies and adds in the same order as above. (No FMA: a fused multiply-add rounds
// once, where the sums above round twice.) The rows come interleaved in pairs (pixel x of both
// rows side by side, interleaveRowPair), so that each vector is one widening load.
__attribute__((target("avx2"))) void interleaveRowPair(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* paired,
                                                       std::size_t width) {
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const InterleavedPixels pixels = interleavedEight(upper + x * 4, lower + x * 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(paired + x * 8), _mm256_permute2x128_si256(pixels.low, pixels.high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(paired + x * 8 + 32), _mm256_permute2x128_si256(pixels.low, pixels.high, 0x31));
    }
    for (; x < width; ++x) {
        std::memcpy(paired + x * 8, upper + x * 4, 4);
        std::memcpy(paired + x * 8 + 4, lower + x * 4, 4);
    }
}

__attribute__((target("avx2"))) inline __m256i pairWordsAt(const std::uint8_t* paired, std::size_t x) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(paired + x * 8)));
}

// `Pairs` interleaved row pairs (`pairBytes` apart) into the sums of 2 × Pairs rows.
template <std::size_t Pairs>
__attribute__((target("avx2"))) void addColumnTermsWide(const std::uint8_t* paired, std::size_t pairBytes, float* sums, std::size_t sumsStride,
                                                        const ReducedColumnTerms* terms, std::size_t columns, float columnScale) {
    const __m256 scale = _mm256_set1_ps(columnScale);
    __m256 passed[Pairs];
    for (std::size_t pair = 0; pair < Pairs; ++pair) passed[pair] = _mm256_setzero_ps();
    for (std::size_t column = 0; column < columns; ++column) {
        const ReducedColumnTerms& term = terms[column];
        __m256 sum[Pairs];
        for (std::size_t pair = 0; pair < Pairs; ++pair) sum[pair] = passed[pair];
        if (term.runLength > 0) {
            const auto start = static_cast<std::size_t>(term.runStart);
            const std::size_t end = start + static_cast<std::size_t>(term.runLength);
            // The first column of the run stands for its addition to zeros (most runs are one column).
            __m256i whole[Pairs];
            for (std::size_t pair = 0; pair < Pairs; ++pair) whole[pair] = pairWordsAt(paired + pair * pairBytes, start);
            for (std::size_t x = start + 1; x < end; ++x) {
                for (std::size_t pair = 0; pair < Pairs; ++pair) whole[pair] = _mm256_add_epi32(whole[pair], pairWordsAt(paired + pair * pairBytes, x));
            }
            for (std::size_t pair = 0; pair < Pairs; ++pair) sum[pair] = _mm256_add_ps(sum[pair], _mm256_mul_ps(scale, _mm256_cvtepi32_ps(whole[pair])));
        }
        const auto last = static_cast<std::size_t>(term.last);
        const __m256 lastWeight = _mm256_set1_ps(term.lastWeight);
        const __m256 passedWeight = _mm256_set1_ps(term.passedWeight);
        for (std::size_t pair = 0; pair < Pairs; ++pair) {
            const __m256 value = _mm256_cvtepi32_ps(pairWordsAt(paired + pair * pairBytes, last));
            sum[pair] = _mm256_add_ps(sum[pair], _mm256_mul_ps(lastWeight, value));
            passed[pair] = _mm256_mul_ps(passedWeight, value);
            float* upper = sums + pair * 2 * sumsStride + column * 4;
            _mm_storeu_ps(upper, _mm256_castps256_ps128(sum[pair]));
            _mm_storeu_ps(upper + sumsStride, _mm256_extractf128_ps(sum[pair], 1));
        }
    }
}

// sums[i] += weight × shares[i] (or =, for sums that are still to start), eight floats a step;
// `floats` is a multiple of four.
template <Accumulation How>
__attribute__((target("avx2"))) void accumulateWide(float weight, float* sums, const float* shares, std::size_t floats) {
    const __m256 weights = _mm256_set1_ps(weight);
    std::size_t index = 0;
    for (; index + 8 <= floats; index += 8) {
        const __m256 share = _mm256_mul_ps(weights, _mm256_loadu_ps(shares + index));
        _mm256_storeu_ps(sums + index, How == Accumulation::start ? share : _mm256_add_ps(_mm256_loadu_ps(sums + index), share));
    }
    if (index < floats) {
        const __m128 share = _mm_mul_ps(_mm256_castps256_ps128(weights), _mm_loadu_ps(shares + index));
        _mm_storeu_ps(sums + index, How == Accumulation::start ? share : _mm_add_ps(_mm_loadu_ps(sums + index), share));
    }
}
#endif

template <Accumulation How>
void accumulate(float weight, float* sums, const float* shares, std::size_t floats) {
#if defined(ORVEL_WIDE_REDUCTION)
    if (hasWideVectors) return accumulateWide<How>(weight, sums, shares, floats);
#endif
    // Four lanes at a time: each lane is the same multiply and add as one float at a time.
    for (std::size_t index = 0; index < floats; index += 4) {
        Pixel4 sum, share;
        std::memcpy(&share, shares + index, sizeof share);
        share *= weight;
        if constexpr (How == Accumulation::add) {
            std::memcpy(&sum, sums + index, sizeof sum);
            share += sum;
        }
        std::memcpy(sums + index, &share, sizeof share);
    }
}

}  // namespace

void RowReducer::addRow(const std::uint8_t* row) { addRows(&row, 1); }

void RowReducer::addRows(const std::uint8_t* const* rows, std::size_t count) {
    if (sourceWidth_ <= 0 || target_.width <= 0 || target_.height <= 0) return;
    count = std::min(count, static_cast<std::size_t>(std::max(sourceHeight_ - nextRow_, 0)));
    if (target_.width == sourceWidth_ && target_.height == sourceHeight_) {
        for (std::size_t index = 0; index < count; ++index) {
            std::memcpy(target_.pixels.data() + static_cast<std::size_t>(nextRow_++) * target_.stride, rows[index],
                        static_cast<std::size_t>(sourceWidth_) * 4);
        }
        return;
    }
    const float columnScale = static_cast<float>(target_.width) / static_cast<float>(sourceWidth_);
    const std::size_t stride = static_cast<std::size_t>(target_.width) * 4 + 4;
    const auto width = static_cast<std::size_t>(sourceWidth_);
    while (count > 0) {
        std::size_t group = count >= groupedRows ? groupedRows : 1;
        if (columnTerms_) {
            const auto columns = static_cast<std::size_t>(target_.width);
#if defined(ORVEL_WIDE_REDUCTION)
            if (pairedRows_ && count >= 2) {
                group = std::min(count, wideGroupedRows) / 2 * 2;
                const std::size_t pairBytes = width * 8;
                for (std::size_t pair = 0; pair < group / 2; ++pair) {
                    interleaveRowPair(rows[pair * 2], rows[pair * 2 + 1], pairedRows_.get() + pair * pairBytes, width);
                }
                switch (group / 2) {
                    case 4: addColumnTermsWide<4>(pairedRows_.get(), pairBytes, rowSums_, stride, columnTerms_.get(), columns, columnScale); break;
                    case 3: addColumnTermsWide<3>(pairedRows_.get(), pairBytes, rowSums_, stride, columnTerms_.get(), columns, columnScale); break;
                    case 2: addColumnTermsWide<2>(pairedRows_.get(), pairBytes, rowSums_, stride, columnTerms_.get(), columns, columnScale); break;
                    default: addColumnTermsWide<1>(pairedRows_.get(), pairBytes, rowSums_, stride, columnTerms_.get(), columns, columnScale); break;
                }
            } else
#endif
            if (group == groupedRows) {
                addColumnTerms<groupedRows>(rows, rowSums_, stride, columnTerms_.get(), columns, columnScale);
            } else {
                addColumnTerms<1>(rows, rowSums_, stride, columnTerms_.get(), columns, columnScale);
            }
        } else if (std::fill_n(rowSums_, group * stride, 0.0f); group == groupedRows) {
            reduceColumns<groupedRows>(rows, rowSums_, stride, firstColumn_, firstWeight_, wholeRunEnd_, width,
                                       columnScale);
        } else {
            reduceColumns<1>(rows, rowSums_, stride, firstColumn_, firstWeight_, wholeRunEnd_, width, columnScale);
        }
        // Then each row's share of one or two target rows, in order.
        for (std::size_t index = 0; index < group; ++index) addReducedRow(rowSums_ + index * stride);
        rows += group;
        count -= group;
    }
}

void RowReducer::addReducedRow(const float* rowSums) {
    const int y = nextRow_++;
    const double scale = rowScale_;
    const double top = y * scale;
    const double bottom = (y + 1) * scale;
    const int targetRow = std::min(static_cast<int>(top), target_.height - 1);
    const std::size_t rowFloats = static_cast<std::size_t>(target_.width) * 4;
    while (pendingRow_ < targetRow) {
        // Every source row of the pending target row has arrived; its sums start the row after next.
        emitRow(pendingRow_, pendingSums_);
        sumsStates_[pendingSums_] = SumsState::stale;
        pendingSums_ ^= 1;
        ++pendingRow_;
    }
    const auto first = static_cast<float>(std::min<double>(bottom, targetRow + 1) - top);
    const auto rest = static_cast<float>(scale) - first;
    const auto share = [&](float weight, std::size_t sums) {
        float* into = sums_ + sums * rowFloats;
        if (sumsStates_[sums] == SumsState::stale) {
            accumulate<Accumulation::start>(weight, into, rowSums, rowFloats);
            sumsStates_[sums] = SumsState::holding;
        } else {
            accumulate<Accumulation::add>(weight, into, rowSums, rowFloats);
        }
    };
    share(first, pendingSums_);
    if (rest > 0) share(rest, pendingSums_ ^ 1);
    if (nextRow_ == sourceHeight_) {
        emitRow(pendingRow_, pendingSums_);
        if (pendingRow_ + 1 < target_.height) emitRow(pendingRow_ + 1, pendingSums_ ^ 1);
    }
}

}  // namespace orvel::platform::image_decoding
