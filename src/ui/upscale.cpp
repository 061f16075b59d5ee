#include "ui/upscale.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// The per-byte loops below are written to vectorise; on processors with AVX2 a copy of them
// handles 32 bytes a step instead of 16, chosen once when loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define ORVEL_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define ORVEL_WIDE_VECTORS
#endif

namespace orvel::ui {
namespace {

constexpr int weightBits = 7;
constexpr int weightOne = 1 << weightBits;

// Where enlarged pixel `at` samples the image: the texel left of (or above) its centre and the
// weight of the next one, from the position in 16.16 fixed point as pixman takes it.
struct Sample {
    int texel;
    int weight;
};

Sample sampleFor(int at, int factor) {
    // (at + ½) / factor − ½: exact in 16.16 for a power of two, as pixman has it then.
    const std::int64_t position = ((static_cast<std::int64_t>(at) * 2 + 1) << 16) / (2 * factor) - (1 << 15);
    const std::int64_t texel = position >> 16;  // floor, negative positions included
    return {static_cast<int>(texel), static_cast<int>((position >> (16 - weightBits)) & (weightOne - 1))};
}

// One row: the two filtered rows weighed together (the weights' product, 14 bits, dropped once),
// then d × (255 − a) rounded as pixman's multiply, plus the source, saturated. Written to
// vectorise, 16 bits a lane; on processors with AVX2 a copy takes twice the bytes a step.
ORVEL_WIDE_VECTORS void blendRow(const std::uint16_t* upper, const std::uint16_t* lower, std::uint16_t lowerWeight,
                                 std::size_t values, std::uint8_t* enlarged, std::uint8_t* remaining, std::uint8_t* pixels) {
    const auto upperWeight = static_cast<std::uint16_t>(weightOne - lowerWeight);
    for (std::size_t value = 0; value < values; ++value) {
        enlarged[value] = static_cast<std::uint8_t>(
            (static_cast<std::uint32_t>(upper[value]) * upperWeight + static_cast<std::uint32_t>(lower[value]) * lowerWeight) >>
            (2 * weightBits));
    }
    // Cairo's ARGB32 keeps alpha in a pixel word's top byte.
    const std::size_t alpha = std::endian::native == std::endian::little ? 3 : 0;
    for (std::size_t pixel = 0; pixel < values; pixel += 4) {
        const auto left = static_cast<std::uint8_t>(255 - enlarged[pixel + alpha]);
        remaining[pixel] = remaining[pixel + 1] = remaining[pixel + 2] = remaining[pixel + 3] = left;
    }
    for (std::size_t value = 0; value < values; ++value) {
        const auto scaled = static_cast<std::uint16_t>(pixels[value] * remaining[value] + 0x80);
        const auto kept = static_cast<std::uint16_t>((scaled + (scaled >> 8)) >> 8);
        const auto sum = static_cast<std::uint16_t>(kept + enlarged[value]);
        pixels[value] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

}  // namespace

void compositeEnlargedOver(cairo_surface_t* image, int factor, cairo_surface_t* target, int originX, int originY,
                           DeviceRect area) {
    if (factor < 1 || area.empty()) return;
    cairo_surface_flush(image);
    const int sourceWidth = cairo_image_surface_get_width(image);
    const int sourceHeight = cairo_image_surface_get_height(image);
    const int sourceStride = cairo_image_surface_get_stride(image);
    const unsigned char* source = cairo_image_surface_get_data(image);
    unsigned char* destination = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (!source || !destination) return;

    // Each source row the area needs, filtered across once: four channels of 15 bits per pixel
    // (7-bit weights on 8-bit values). The channels are independent and in the same byte order
    // in and out, so bytes are taken one by one; rows outside the image stay transparent.
    const int width = area.width;
    std::vector<Sample> columns(static_cast<std::size_t>(width));
    for (int column = 0; column < width; ++column) {
        columns[static_cast<std::size_t>(column)] = sampleFor(area.x - originX + column, factor);
    }
    const int firstRow = sampleFor(area.y - originY, factor).texel;
    const int lastRow = sampleFor(area.y - originY + area.height - 1, factor).texel + 1;
    const std::size_t rowValues = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint16_t> across(rowValues * static_cast<std::size_t>(lastRow - firstRow + 1), 0);
    for (int row = std::max(firstRow, 0); row <= std::min(lastRow, sourceHeight - 1); ++row) {
        const unsigned char* sourceRow = source + static_cast<std::ptrdiff_t>(row) * sourceStride;
        std::uint16_t* filtered = across.data() + rowValues * static_cast<std::size_t>(row - firstRow);
        for (int column = 0; column < width; ++column) {
            const Sample sample = columns[static_cast<std::size_t>(column)];
            const bool hasLeft = sample.texel >= 0 && sample.texel < sourceWidth;
            const bool hasRight = sample.texel + 1 >= 0 && sample.texel + 1 < sourceWidth;
            const unsigned char* left = sourceRow + static_cast<std::ptrdiff_t>(sample.texel) * 4;
            const auto leftWeight = static_cast<unsigned>(weightOne - sample.weight);
            const auto rightWeight = static_cast<unsigned>(sample.weight);
            for (int channel = 0; channel < 4; ++channel) {
                const unsigned leftValue = hasLeft ? left[channel] : 0;
                const unsigned rightValue = hasRight ? left[4 + channel] : 0;
                filtered[column * 4 + channel] = static_cast<std::uint16_t>(leftValue * leftWeight + rightValue * rightWeight);
            }
        }
    }

    // Then down between two filtered rows, and over the target.
    std::vector<std::uint8_t> enlarged(rowValues);
    std::vector<std::uint8_t> remaining(rowValues);
    for (int row = 0; row < area.height; ++row) {
        const Sample sample = sampleFor(area.y - originY + row, factor);
        const std::uint16_t* upper = across.data() + rowValues * static_cast<std::size_t>(sample.texel - firstRow);
        std::uint8_t* pixels = destination + static_cast<std::ptrdiff_t>(area.y + row) * stride + static_cast<std::ptrdiff_t>(area.x) * 4;
        blendRow(upper, upper + rowValues, static_cast<std::uint16_t>(sample.weight), rowValues, enlarged.data(), remaining.data(),
                 pixels);
    }
}

}  // namespace orvel::ui
