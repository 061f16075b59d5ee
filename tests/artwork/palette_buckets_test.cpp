#include "artwork/palette_buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvel::palette_buckets {
namespace {

using Sample = std::array<std::uint8_t, sampleByteCount>;

struct ReferenceBucket {
    int key;
    double red = 0, green = 0, blue = 0, score = 0;
    int count = 0;
};

struct ReferenceTally {
    std::vector<ReferenceBucket> buckets;  // in the order first met
    double sumRed = 0, sumGreen = 0, sumBlue = 0;
};

// The pass as plainly as it can be written: doubles from a division per channel, the filters
// and the saturation on those doubles, buckets looked up by a linear search.
ReferenceTally referenceTally(const Sample& sample) {
    ReferenceTally tally;
    for (std::size_t pixel = 0; pixel < samplePixelCount; ++pixel) {
        const std::uint8_t* bytes = sample.data() + pixel * 4;
        const double red = bytes[0] / 255.0, green = bytes[1] / 255.0, blue = bytes[2] / 255.0;
        tally.sumRed += red;
        tally.sumGreen += green;
        tally.sumBlue += blue;
        const double value = std::max({red, green, blue});
        if (value < 0.1) continue;
        const double saturation = (value - std::min({red, green, blue})) / value;
        if (value > 0.9 && saturation < 0.1) continue;
        const int key = (bytes[0] >> 4) << 8 | (bytes[1] >> 4) << 4 | bytes[2] >> 4;
        auto bucket = std::find_if(tally.buckets.begin(), tally.buckets.end(), [&](const ReferenceBucket& known) { return known.key == key; });
        if (bucket == tally.buckets.end()) bucket = tally.buckets.insert(bucket, ReferenceBucket{key});
        bucket->red += red;
        bucket->green += green;
        bucket->blue += blue;
        bucket->score += saturation + 0.15;
        bucket->count += 1;
    }
    return tally;
}

// Every double compared by its bits: the palette must not move by a rounding.
bool sameBits(double left, double right) { return std::memcmp(&left, &right, sizeof left) == 0; }

void expectMatchesReference(const Sample& sample, const std::string& what) {
    const ReferenceTally expected = referenceTally(sample);
    for (const BucketScan scan : {BucketScan::widest, BucketScan::portable}) {
        const std::string where = what + (scan == BucketScan::widest ? " (widest)" : " (portable)");
        BucketTally tally;
        tallyBuckets(sample, tally, scan);
        EXPECT_TRUE(sameBits(tally.sumRed, expected.sumRed)) << where;
        EXPECT_TRUE(sameBits(tally.sumGreen, expected.sumGreen)) << where;
        EXPECT_TRUE(sameBits(tally.sumBlue, expected.sumBlue)) << where;
        ASSERT_EQ(tally.bucketCount, expected.buckets.size()) << where;
        for (std::size_t index = 0; index < tally.bucketCount; ++index) {
            const ReferenceBucket& bucket = expected.buckets[index];
            const BucketSums& sums = tally.sums[index];
            ASSERT_EQ(tally.counts[index], bucket.count) << where << " bucket " << index;
            ASSERT_TRUE(sameBits(sums.red, bucket.red) && sameBits(sums.green, bucket.green) && sameBits(sums.blue, bucket.blue) &&
                        sameBits(sums.score, bucket.score))
                << where << " bucket " << index;
        }
    }
}

struct Colour {
    std::uint8_t red, green, blue, alpha = 255;
};

Sample sampleOf(const std::vector<Colour>& pixels) {
    Sample sample{};
    for (std::size_t pixel = 0; pixel < samplePixelCount; ++pixel) {
        const Colour& colour = pixels[pixel % pixels.size()];
        std::memcpy(sample.data() + pixel * 4, &colour, 4);
    }
    return sample;
}

TEST(TallyBuckets, TrickySamplesMatchThePlainPass) {
    const Colour dark{25, 10, 0}, red{200, 20, 20}, sameBucketAsRed{207, 31, 31}, green{20, 200, 20};
    // 1024 distinct buckets, every pixel opening one: the most there can be.
    std::vector<Colour> allDistinct;
    for (int key = 0; key < 1024; ++key) allDistinct.push_back({static_cast<std::uint8_t>(0x80 | (key >> 8) << 4), static_cast<std::uint8_t>((key >> 4 & 15) << 4), static_cast<std::uint8_t>((key & 15) << 4)});
    // Runs of one bucket broken at every length and across every step of four pixels, and
    // buckets met again after others.
    std::vector<Colour> runs;
    for (int length = 1; runs.size() < samplePixelCount; ++length) {
        for (int pixel = 0; pixel < length; ++pixel) runs.push_back(pixel % 2 ? sameBucketAsRed : red);
        runs.push_back(length % 3 ? green : dark);
    }
    const struct {
        const char* name;
        std::vector<Colour> pixels;
    } cases[] = {
        {"everyPixelTooDark", {{0, 0, 0}, {25, 25, 25}, {25, 0, 12}}},
        {"everyPixelTransparent", {{0, 0, 0, 0}}},
        {"oneBucket", {red}},
        {"oneBucketOfTwoColours", {red, sameBucketAsRed}},
        {"alternatingBuckets", {red, green}},
        {"aRunBrokenByFilteredPixels", {red, dark, red, {255, 255, 255}, red, green}},
        {"alphaIsNoPartOfTheKey", {{200, 20, 20, 255}, {200, 20, 20, 0}, {200, 20, 20, 17}}},
        {"brightnessThresholds", {{25, 0, 0}, {26, 0, 0}, {229, 229, 229}, {230, 230, 230}, {255, 255, 229}, {255, 255, 230}, {0, 26, 25}}},
        {"equalScores", {{0, 255, 0}, {0, 0, 255}, {255, 0, 0}}},
        {"allDistinct", allDistinct},
        {"runs", runs},
    };
    for (const auto& testCase : cases) expectMatchesReference(sampleOf(testCase.pixels), testCase.name);
}

// Every pair of brightest and dimmest bytes, with every middle byte between, so that each
// filter bound and saturation the pass may take from the bytes meets the doubles' own.
TEST(TallyBuckets, EveryBrightestAndDimmestPairMatchesThePlainPass) {
    std::vector<Colour> pairs;
    std::mt19937 random(7);
    for (int brightest = 0; brightest < 256; ++brightest) {
        for (int dimmest = 0; dimmest <= brightest; ++dimmest) {
            const auto middle = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(dimmest, brightest)(random));
            const auto high = static_cast<std::uint8_t>(brightest), low = static_cast<std::uint8_t>(dimmest);
            // The brightest channel in turn red, green and blue.
            switch (pairs.size() % 3) {
                case 0: pairs.push_back({high, middle, low}); break;
                case 1: pairs.push_back({low, high, middle}); break;
                default: pairs.push_back({middle, low, high}); break;
            }
        }
    }
    for (std::size_t first = 0; first < pairs.size(); first += samplePixelCount) {
        const std::vector<Colour> part(pairs.begin() + static_cast<std::ptrdiff_t>(first),
                                       pairs.begin() + static_cast<std::ptrdiff_t>(std::min(first + samplePixelCount, pairs.size())));
        expectMatchesReference(sampleOf(part), "pairs from " + std::to_string(first));
    }
}

TEST(TallyBuckets, RandomSamplesMatchThePlainPass) {
    std::mt19937 random(15);
    for (int round = 0; round < 200; ++round) {
        // Few colours, and long stretches of one, so that buckets fill up and runs form; or any
        // bytes at all.
        const int colours = round % 4 == 0 ? 1024 : 1 + round % 9;
        std::vector<Colour> palette;
        for (int colour = 0; colour < colours; ++colour) {
            palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random())});
        }
        std::vector<Colour> pixels;
        while (pixels.size() < samplePixelCount) {
            const Colour colour = palette[random() % palette.size()];
            pixels.insert(pixels.end(), 1 + random() % 12, colour);
        }
        pixels.resize(samplePixelCount);
        expectMatchesReference(sampleOf(pixels), "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace orvel::palette_buckets
