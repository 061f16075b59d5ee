#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The palette's first pass over its 32 × 32 sample: every pixel summed into the average, and the
// pixels bright and colourful enough summed into 12-bit colour buckets (the top four bits of
// each channel byte).
namespace orvel::palette_buckets {

constexpr std::size_t samplePixelCount = 32 * 32;
constexpr std::size_t sampleByteCount = samplePixelCount * 4;

// Sums over the member pixels of one bucket, each channel a byte over 255; the score adds up
// each pixel's saturation plus a fixed bias. Four doubles, so that one wide vector holds them.
struct alignas(32) BucketSums {
    double red;
    double green;
    double blue;
    double score;
};

// The pass's result. Only the first bucketCount entries of sums and counts are set: the buckets
// in the order their first pixel was met, which is the order ties in score keep.
struct BucketTally {
    std::array<BucketSums, samplePixelCount> sums;
    std::array<std::uint16_t, samplePixelCount> counts;
    std::size_t bucketCount;
    // Over every pixel, filtered or not, in pixel order.
    double sumRed;
    double sumGreen;
    double sumBlue;
};

// How the sample is read: with the widest vectors the processor has, or by the form processors
// without AVX2 take, which any processor runs. Both give the same doubles.
enum class BucketScan {
    widest,
    portable,
};

// The sample's pixels are premultiplied R, G, B, A bytes, row by row.
void tallyBuckets(std::span<const std::uint8_t, sampleByteCount> sample, BucketTally& tally, BucketScan scan = BucketScan::widest);

}  // namespace orvel::palette_buckets
