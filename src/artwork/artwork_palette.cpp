#include "artwork/artwork_palette.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "artwork/palette_buckets.h"
#include "platform/image/image_resample.h"
#include "platform/image/remembered_images.h"

namespace orvel {
namespace {

constexpr int sampleSide = 32;
constexpr double hueSeparation = 0.08;
constexpr double brightnessSeparation = 0.25;

// A bucket's place in the order of scores: the ties keep the order the buckets were first seen
// in, so an unstable sort of these gives what a stable sort of the buckets gives.
struct RankedBucket {
    double score;
    std::int16_t index;
};

// The hue rule of rgbToHSV.
double hueOf(double red, double green, double blue) {
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    const double delta = maximum - minimum;
    if (delta <= 0) return 0;
    double sector = 0;
    if (maximum == red) {
        // Green and blue lie between the extremes, so the quotient is within ±1 (rounding keeps
        // that order), where the remainder modulo 6 is the quotient itself: no fmod call, which
        // costs more than the rest of the rule.
        sector = (green - blue) / delta;
    } else if (maximum == green) {
        sector = (blue - red) / delta + 2;
    } else {
        sector = (red - green) / delta + 4;
    }
    double hue = sector / 6;
    if (hue < 0) hue += 1;
    return hue;
}

using SampleBuffer = std::array<std::uint8_t, palette_buckets::sampleByteCount>;

// The thumbnail stretched over the sample square. This is what drawing it onto a cleared square
// gives (source-over onto nothing leaves the source), without the clearing and the blend.
std::optional<SampleBuffer> sampleOf(const platform::DecodedImage& thumbnail) {
    if (thumbnail.layout != platform::PixelLayout::rgbaPremultiplied) return std::nullopt;
    SampleBuffer buffer;
    if (!platform::image_decoding::resampleImageInto(thumbnail, {sampleSide, sampleSide}, platform::image_decoding::ResampleFilter::tent,
                                                     buffer)) {
        return std::nullopt;
    }
    return buffer;
}

std::optional<ArtworkPalette> paletteOfSample(const std::optional<SampleBuffer>& buffer) {
    if (!buffer) return std::nullopt;
    constexpr std::size_t pixelCount = palette_buckets::samplePixelCount;
    palette_buckets::BucketTally tally;
    palette_buckets::tallyBuckets(*buffer, tally);
    const std::size_t bucketCount = tally.bucketCount;

    const ArtworkPalette::RGB average{tally.sumRed / static_cast<double>(pixelCount), tally.sumGreen / static_cast<double>(pixelCount),
                                      tally.sumBlue / static_cast<double>(pixelCount)};
    if (bucketCount == 0) return ArtworkPalette{average, average};
    std::array<RankedBucket, pixelCount> ranked;
    for (std::size_t index = 0; index < bucketCount; ++index) ranked[index] = {tally.sums[index].score, static_cast<std::int16_t>(index)};
    // The walk below mostly ends within its first few buckets: only those are put in order
    // unless it goes on.
    const auto ranksAbove = [](const RankedBucket& left, const RankedBucket& right) {
        return left.score != right.score ? left.score > right.score : left.index < right.index;
    };
    constexpr std::size_t firstOrdered = 4;
    const auto orderedEnd = ranked.begin() + static_cast<std::ptrdiff_t>(std::min(firstOrdered, bucketCount));
    const auto rankedEnd = ranked.begin() + static_cast<std::ptrdiff_t>(bucketCount);
    std::partial_sort(ranked.begin(), orderedEnd, rankedEnd, ranksAbove);
    const auto colourOf = [&](const RankedBucket& rank) {
        const palette_buckets::BucketSums& sums = tally.sums[static_cast<std::size_t>(rank.index)];
        const double count = tally.counts[static_cast<std::size_t>(rank.index)];
        return ArtworkPalette::RGB{sums.red / count, sums.green / count, sums.blue / count};
    };

    const ArtworkPalette::RGB primary = colourOf(ranked[0]);
    if (bucketCount == 1) return ArtworkPalette{primary, average};
    const HSVColor primaryHSV = rgbToHSV(primary.red, primary.green, primary.blue);
    for (std::size_t index = 1; index < bucketCount; ++index) {
        if (index == firstOrdered) std::sort(orderedEnd, rankedEnd, ranksAbove);
        const ArtworkPalette::RGB candidate = colourOf(ranked[index]);
        const double distance = std::abs(hueOf(candidate.red, candidate.green, candidate.blue) - primaryHSV.hue);
        const double circularDistance = std::min(distance, 1 - distance);
        const double candidateValue = std::max({candidate.red, candidate.green, candidate.blue});
        if (circularDistance > hueSeparation || std::abs(candidateValue - primaryHSV.value) > brightnessSeparation) {
            return ArtworkPalette{primary, candidate};
        }
    }
    return ArtworkPalette{primary, average};
}

}  // namespace

HSVColor rgbToHSV(double red, double green, double blue) {
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    return {hueOf(red, green, blue), maximum == 0 ? 0 : (maximum - minimum) / maximum, maximum};
}

ArtworkPalette::RGB hsvToRGB(double hue, double saturation, double value) {
    const double hue6 = hue * 6;
    // The remainder of truncating division, taken in floating point so that no hue (however
    // large, or not a number) overflows an integer conversion.
    const double sectorValue = std::fmod(std::trunc(hue6), 6.0);
    const int sector = std::isfinite(sectorValue) ? static_cast<int>(sectorValue) : -1;
    const double chroma = saturation * value;
    // The channel between the strongest and the weakest. Hue 0.25 gives hue6 = 1.5 and x = half
    // the chroma; at full saturation and value, sector 1 turns that into (0.5, 1, 0).
    const double x = chroma * (1 - std::abs(hue6 - 2 * std::trunc(hue6 / 2) - 1));
    const double offset = value - chroma;
    double red = 0, green = 0, blue = 0;
    switch (sector) {
        case 0: red = chroma, green = x, blue = 0; break;
        case 1: red = x, green = chroma, blue = 0; break;
        case 2: red = 0, green = chroma, blue = x; break;
        case 3: red = 0, green = x, blue = chroma; break;
        case 4: red = x, green = 0, blue = chroma; break;
        case 5: red = chroma, green = 0, blue = x; break;
        default: break;  // a negative hue (or not a number) lands outside 0…5 and keeps just the offset
    }
    return {red + offset, green + offset, blue + offset};
}

std::optional<ArtworkPalette> extractArtworkPalette(std::span<const std::uint8_t> imageBytes) {
    // The thumbnail of the decode that also gives the artwork picture when a view decoded it
    // first (the bytes are decoded once), or of a decode at thumbnail size alone.
    const std::shared_ptr<const platform::DecodedImage> thumbnail = platform::rememberedThumbnail(imageBytes);
    if (!thumbnail) return std::nullopt;
    return paletteOfSample(sampleOf(*thumbnail));
}

std::optional<ArtworkPalette> extractStreamedArtworkPalette(platform::ImageStream& stream) {
    // Read once, so nothing is remembered of it: the thumbnail-sized decode alone, as for bytes
    // that no view decoded.
    const std::optional<platform::DecodedImage> thumbnail = platform::decodeImageWithin(stream, platform::thumbnailMaximumPixelSize);
    if (!thumbnail) return std::nullopt;
    return paletteOfSample(sampleOf(*thumbnail));
}

}  // namespace orvel
