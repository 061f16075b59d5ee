#include "artwork/palette_buckets.h"

#include <algorithm>

#include "platform/system/processor_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVEL_WIDE_BUCKETS 1
#include <immintrin.h>
#endif

namespace orvel::palette_buckets {
namespace {

constexpr double sampleScale = 255.0;
constexpr double minimumBrightness = 0.1;
constexpr double highlightBrightness = 0.9;
constexpr double minimumHighlightSaturation = 0.1;
constexpr double weightBias = 0.15;
constexpr std::size_t bucketKeyCount = 4096;
constexpr std::uint16_t neverFiltered = 256;

// Each byte value over sampleScale, as the division gives it (a division is exactly rounded,
// so the table holds the same doubles), without a division per channel and pixel.
constexpr std::array<double, 256> sampleChannels = [] {
    std::array<double, 256> channels{};
    for (std::size_t byte = 0; byte < channels.size(); ++byte) channels[byte] = static_cast<double>(byte) / sampleScale;
    return channels;
}();

constexpr double saturationOf(std::size_t brightest, std::size_t dimmest) {
    return (sampleChannels[brightest] - sampleChannels[dimmest]) / sampleChannels[brightest];
}

// For each brightest channel byte, the dimmest channel byte from which a pixel is left out of
// the buckets: every one when the pixel is too dark, none (neverFiltered) below the highlights,
// and in the highlights every one whose saturation falls below the highlight minimum. A larger
// dimmest byte never raises the saturation (subtraction and division are monotonic after
// rounding too), so one bound per brightest byte decides, with the doubles' own comparisons.
constexpr std::array<std::uint16_t, 256> filteredFromDimmest = [] {
    std::array<std::uint16_t, 256> bounds{};
    for (std::size_t brightest = 0; brightest < bounds.size(); ++brightest) {
        const double value = sampleChannels[brightest];
        std::uint16_t bound = neverFiltered;
        if (value < minimumBrightness) {
            bound = 0;
        } else if (value > highlightBrightness) {
            for (std::size_t dimmest = 0; dimmest <= brightest; ++dimmest) {
                if (saturationOf(brightest, dimmest) < minimumHighlightSaturation) {
                    bound = static_cast<std::uint16_t>(dimmest);
                    break;
                }
            }
        }
        bounds[brightest] = bound;
    }
    return bounds;
}();

// The bound above gives the filter's own answer for every pair of bytes that can occur.
constexpr bool boundsMatchTheFilter() {
    for (std::size_t brightest = 0; brightest < 256; ++brightest) {
        for (std::size_t dimmest = 0; dimmest <= brightest; ++dimmest) {
            const double value = sampleChannels[brightest];
            const bool filtered = value < minimumBrightness ||
                                  (value > highlightBrightness && saturationOf(brightest, dimmest) < minimumHighlightSaturation);
            if (filtered != (dimmest >= filteredFromDimmest[brightest])) return false;
        }
    }
    return true;
}
static_assert(boundsMatchTheFilter());

// Any one-to-one map of the three top nibbles serves as the key: the buckets' order is the
// order they were first met in, whatever their keys.
std::size_t bucketKeyOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (static_cast<std::size_t>(red >> 4) << 8) | (static_cast<std::size_t>(green >> 4) << 4) | static_cast<std::size_t>(blue >> 4);
}

void tallyPortably(const std::uint8_t* pixel, BucketTally& tally) {
    std::array<std::int16_t, bucketKeyCount> bucketIndex;
    bucketIndex.fill(-1);
    std::size_t bucketCount = 0;
    double sumRed = 0, sumGreen = 0, sumBlue = 0;
    for (std::size_t index = 0; index < samplePixelCount; ++index, pixel += 4) {
        const std::uint8_t redByte = pixel[0];
        const std::uint8_t greenByte = pixel[1];
        const std::uint8_t blueByte = pixel[2];
        const double red = sampleChannels[redByte];
        const double green = sampleChannels[greenByte];
        const double blue = sampleChannels[blueByte];
        sumRed += red;
        sumGreen += green;
        sumBlue += blue;

        // The channel order is the byte order, so the brightest and dimmest channels can be
        // found among the bytes.
        const std::uint8_t brightest = std::max(std::max(redByte, greenByte), blueByte);
        const std::uint8_t dimmest = std::min(std::min(redByte, greenByte), blueByte);
        if (dimmest >= filteredFromDimmest[brightest]) continue;
        const double score = saturationOf(brightest, dimmest) + weightBias;

        std::int16_t& slot = bucketIndex[bucketKeyOf(redByte, greenByte, blueByte)];
        if (slot < 0) {
            slot = static_cast<std::int16_t>(bucketCount);
            tally.sums[bucketCount] = BucketSums{};
            tally.counts[bucketCount] = 0;
            ++bucketCount;
        }
        BucketSums& sums = tally.sums[static_cast<std::size_t>(slot)];
        sums.red += red;
        sums.green += green;
        sums.blue += blue;
        sums.score += score;
        tally.counts[static_cast<std::size_t>(slot)] += 1;
    }
    tally.bucketCount = bucketCount;
    tally.sumRed = sumRed;
    tally.sumGreen = sumGreen;
    tally.sumBlue = sumBlue;
}

#if defined(ORVEL_WIDE_BUCKETS)
const bool hasWideVectors = platform::processorHasAvx2();

// A byte over sampleScale without a division: the byte doubled into two (times 257, which the
// byte shuffle gives) over 65535 is the same quotient, and the rounded 1/65535 is off by about
// 2^-64 of itself (its binary digits repeat every 16 places), too little to carry any of these
// quotients across a rounding boundary: a byte over 255 repeats its eight digits without end,
// which keeps it much farther from one. So one product gives the rounded quotient; checked for
// every byte below.
constexpr double doubledByteScale = 1.0 / 65535.0;

constexpr bool channelsWithoutDivisionMatch() {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (static_cast<double>(byte * 257) * doubledByteScale != sampleChannels[byte]) return false;
    }
    return true;
}
static_assert(channelsWithoutDivisionMatch());

// The pixels of one run of a single bucket, summed in registers: consecutive pixels mostly share
// a bucket, and adding each into memory would chain every sum through a store and a load.
struct WideRun {
    __m256d sums;
    std::uint32_t count;  // of the run alone, added to the bucket's when the run ends
    std::uint32_t key;
    BucketSums* bucket;
    std::uint16_t* counter;
};

__attribute__((target("avx2"), always_inline)) inline void addToRun(__m256d pixel, std::uint32_t key, WideRun& run, std::int16_t* bucketIndex,
                                                                    BucketTally& tally, std::size_t& bucketCount) {
    if (__builtin_expect(key == run.key, 1)) {
        run.sums = _mm256_add_pd(run.sums, pixel);
        run.count += 1;
        return;
    }
    _mm256_store_pd(&run.bucket->red, run.sums);
    *run.counter = static_cast<std::uint16_t>(*run.counter + run.count);
    std::int16_t& known = bucketIndex[key];
    if (known < 0) {
        known = static_cast<std::int16_t>(bucketCount);
        _mm256_store_pd(&tally.sums[bucketCount].red, _mm256_setzero_pd());
        tally.counts[bucketCount] = 0;
        ++bucketCount;
    }
    const std::size_t slot = static_cast<std::size_t>(known);
    run.key = key;
    run.bucket = &tally.sums[slot];
    run.counter = &tally.counts[slot];
    run.sums = _mm256_add_pd(_mm256_load_pd(&run.bucket->red), pixel);
    run.count = 1;
}

__attribute__((target("avx2"), always_inline)) inline __m256d channelOf(__m128i doubledBytes) {
    return _mm256_mul_pd(_mm256_cvtepi32_pd(doubledBytes), _mm256_set1_pd(doubledByteScale));
}

// Four pixels a step, each channel of the four in one vector: the same doubles, comparisons and
// sums as the portable form, lane by lane (no fused multiply-add is in reach), then turned into
// one vector of red, green, blue and score per pixel, which a bucket adds in one step.
__attribute__((target("avx2"))) void tallyWide(const std::uint8_t* pixels, BucketTally& tally) {
    alignas(32) std::array<std::int16_t, bucketKeyCount> bucketIndex;
    bucketIndex.fill(-1);

    const __m256d darkest = _mm256_set1_pd(minimumBrightness);
    const __m256d highlight = _mm256_set1_pd(highlightBrightness);
    const __m256d highlightSaturation = _mm256_set1_pd(minimumHighlightSaturation);
    const __m256d bias = _mm256_set1_pd(weightBias);
    // One channel's byte of each of the four pixels, doubled into the low two bytes of 32 bits.
    const __m128i redBytes = _mm_setr_epi8(0, 0, -1, -1, 4, 4, -1, -1, 8, 8, -1, -1, 12, 12, -1, -1);
    const __m128i greenBytes = _mm_setr_epi8(1, 1, -1, -1, 5, 5, -1, -1, 9, 9, -1, -1, 13, 13, -1, -1);
    const __m128i blueBytes = _mm_setr_epi8(2, 2, -1, -1, 6, 6, -1, -1, 10, 10, -1, -1, 14, 14, -1, -1);
    // The key red + 16 green + 256 blue of the top nibbles, shifted down into each byte's low
    // nibble, weighed in pairs of bytes and then of 16-bit halves.
    const __m128i lowNibbles = _mm_set1_epi32(0x000f0f0f);
    const __m128i byteWeights = _mm_set1_epi32(0x00011001);
    const __m128i halfWeights = _mm_set1_epi32(0x01000001);

    std::size_t bucketCount = 0;
    // The first run is of no bucket (no key reaches 2^12) and lands here.
    alignas(32) BucketSums unused;
    std::uint16_t unusedCount = 0;
    WideRun run{_mm256_setzero_pd(), 0, ~0u, &unused, &unusedCount};
    __m256d total = _mm256_setzero_pd();
    for (std::size_t first = 0; first < samplePixelCount; first += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + first * 4));
        const __m256d red = channelOf(_mm_shuffle_epi8(four, redBytes));
        const __m256d green = channelOf(_mm_shuffle_epi8(four, greenBytes));
        const __m256d blue = channelOf(_mm_shuffle_epi8(four, blueBytes));
        const __m256d value = _mm256_max_pd(_mm256_max_pd(red, green), blue);
        const __m256d minimum = _mm256_min_pd(_mm256_min_pd(red, green), blue);
        // Not a number for a black pixel, which is filtered as too dark before its lane is used.
        const __m256d saturation = _mm256_div_pd(_mm256_sub_pd(value, minimum), value);
        const __m256d filtered = _mm256_or_pd(_mm256_cmp_pd(value, darkest, _CMP_LT_OQ),
                                              _mm256_and_pd(_mm256_cmp_pd(value, highlight, _CMP_GT_OQ),
                                                            _mm256_cmp_pd(saturation, highlightSaturation, _CMP_LT_OQ)));
        const int kept = ~_mm256_movemask_pd(filtered);
        const __m256d score = _mm256_add_pd(saturation, bias);

        const __m256d redGreenEven = _mm256_unpacklo_pd(red, green);
        const __m256d redGreenOdd = _mm256_unpackhi_pd(red, green);
        const __m256d blueScoreEven = _mm256_unpacklo_pd(blue, score);
        const __m256d blueScoreOdd = _mm256_unpackhi_pd(blue, score);
        const __m256d pixel0 = _mm256_permute2f128_pd(redGreenEven, blueScoreEven, 0x20);
        const __m256d pixel1 = _mm256_permute2f128_pd(redGreenOdd, blueScoreOdd, 0x20);
        const __m256d pixel2 = _mm256_permute2f128_pd(redGreenEven, blueScoreEven, 0x31);
        const __m256d pixel3 = _mm256_permute2f128_pd(redGreenOdd, blueScoreOdd, 0x31);
        // The score lane of the total is never read.
        total = _mm256_add_pd(total, pixel0);
        total = _mm256_add_pd(total, pixel1);
        total = _mm256_add_pd(total, pixel2);
        total = _mm256_add_pd(total, pixel3);

        alignas(16) std::uint32_t keys[4];
        const __m128i nibbles = _mm_and_si128(_mm_srli_epi32(four, 4), lowNibbles);
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), _mm_madd_epi16(_mm_maddubs_epi16(nibbles, byteWeights), halfWeights));
        // Mostly all four are kept, which needs no test a pixel.
        if ((kept & 15) == 15) {
            addToRun(pixel0, keys[0], run, bucketIndex.data(), tally, bucketCount);
            addToRun(pixel1, keys[1], run, bucketIndex.data(), tally, bucketCount);
            addToRun(pixel2, keys[2], run, bucketIndex.data(), tally, bucketCount);
            addToRun(pixel3, keys[3], run, bucketIndex.data(), tally, bucketCount);
            continue;
        }
        if (kept & 1) addToRun(pixel0, keys[0], run, bucketIndex.data(), tally, bucketCount);
        if (kept & 2) addToRun(pixel1, keys[1], run, bucketIndex.data(), tally, bucketCount);
        if (kept & 4) addToRun(pixel2, keys[2], run, bucketIndex.data(), tally, bucketCount);
        if (kept & 8) addToRun(pixel3, keys[3], run, bucketIndex.data(), tally, bucketCount);
    }
    _mm256_store_pd(&run.bucket->red, run.sums);
    *run.counter = static_cast<std::uint16_t>(*run.counter + run.count);
    tally.bucketCount = bucketCount;
    alignas(32) double totals[4];
    _mm256_store_pd(totals, total);
    tally.sumRed = totals[0];
    tally.sumGreen = totals[1];
    tally.sumBlue = totals[2];
}
#endif

}  // namespace

void tallyBuckets(std::span<const std::uint8_t, sampleByteCount> sample, BucketTally& tally, BucketScan scan) {
#if defined(ORVEL_WIDE_BUCKETS)
    if (scan == BucketScan::widest && hasWideVectors) return tallyWide(sample.data(), tally);
#else
    (void)scan;
#endif
    tallyPortably(sample.data(), tally);
}

}  // namespace orvel::palette_buckets
