#include "ui/bilinear_upscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orvel::ui {
namespace {

// Premultiplied pixels of every kind: opaque, translucent, clear, in random stretches.
cairo_surface_t* randomSurface(int width, int height, std::uint32_t seed) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t kind = random() % 4;
            const std::uint32_t alpha = kind < 2 ? 255 : kind == 2 ? random() % 256 : 0;
            const auto channel = [&] { return alpha == 0 ? 0u : random() % (alpha + 1); };
            row[x] = alpha << 24 | channel() << 16 | channel() << 8 | channel();
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// What Cairo's own bilinear filter makes of the same paint, over a clear surface covering `area`.
std::vector<std::uint32_t> cairoUpscaled(cairo_surface_t* source, double originX, double originY, int factor, DeviceRect area) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
    cairo_t* context = cairo_create(target);
    cairo_translate(context, originX - area.x, originY - area.y);
    cairo_scale(context, factor, factor);
    cairo_set_source_surface(context, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_NONE);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_flush(target);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < area.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target) + y * cairo_image_surface_get_stride(target));
        pixels.insert(pixels.end(), row, row + area.width);
    }
    cairo_surface_destroy(target);
    return pixels;
}

std::vector<std::uint32_t> pixelsOf(cairo_surface_t* surface) {
    std::vector<std::uint32_t> pixels;
    if (!surface) return pixels;
    cairo_surface_flush(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        pixels.insert(pixels.end(), row, row + cairo_image_surface_get_width(surface));
    }
    cairo_surface_destroy(surface);
    return pixels;
}

int largestChannelDifference(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second) {
    int largest = 0;
    for (std::size_t index = 0; index < std::min(first.size(), second.size()); ++index) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int difference = std::abs(static_cast<int>((first[index] >> shift) & 0xff) - static_cast<int>((second[index] >> shift) & 0xff));
            largest = std::max(largest, difference);
        }
    }
    return largest;
}

struct UpscaleCase {
    const char* name;
    int sourceWidth, sourceHeight, factor;
    double originX, originY;
    DeviceRect area;
    // Whole translations and powers of two give Cairo's own weights exactly. Elsewhere Cairo's fixed
    // point rounds the step and the start, which can move a weight by one step (1/128) of the
    // difference between neighbours: a few levels between random pixels, nothing to see in a blur.
    int allowedDifference;
};

// Areas inside the scaled source, across its edges and corners, beyond it, and wider than one
// vector step or not: the scaled copy is what Cairo's filter paints there, and both forms agree.
TEST(BilinearUpscale, WeighsAsCairosFilterDoes) {
    const UpscaleCase cases[] = {
        {"halved, whole", 9, 7, 2, 0, 0, {0, 0, 18, 14}, 0},
        {"halved, across every edge", 9, 7, 2, 3, -2, {-5, -6, 30, 24}, 0},
        {"quartered, inner part", 20, 12, 4, -8, 4, {5, 9, 41, 23}, 0},
        {"eighth, one column", 6, 6, 8, 0, 0, {17, -3, 1, 60}, 0},
        {"sixteenth, wide", 50, 5, 16, -192, -40, {0, 0, 728, 40}, 0},
        {"sixteenth, beyond it", 4, 4, 16, 0, 0, {80, 80, 20, 20}, 0},
        {"a sixth", 13, 9, 6, 1, 2, {0, 0, 80, 56}, 3},
        {"halved, moved by fractions", 11, 8, 2, 0.25, 3.5, {0, 0, 24, 20}, 1},
        {"quartered, moved by fractions", 11, 8, 4, -1.75, 0.4, {-3, -3, 50, 40}, 1},
    };
    std::uint32_t seed = 11;
    for (const UpscaleCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        cairo_surface_t* source = randomSurface(testCase.sourceWidth, testCase.sourceHeight, seed++);
        const auto expected = cairoUpscaled(source, testCase.originX, testCase.originY, testCase.factor, testCase.area);
        const auto wide = pixelsOf(upscaleBilinear(source, testCase.originX, testCase.originY, testCase.factor, testCase.area));
        const auto portable =
            pixelsOf(upscaleBilinearPortably(source, testCase.originX, testCase.originY, testCase.factor, testCase.area));
        cairo_surface_destroy(source);
        ASSERT_EQ(wide.size(), expected.size());
        EXPECT_EQ(wide, portable);
        if (testCase.allowedDifference == 0) {
            EXPECT_EQ(wide, expected);
        } else {
            EXPECT_LE(largestChannelDifference(wide, expected), testCase.allowedDifference);
        }
    }
}

TEST(BilinearUpscale, NothingForAnEmptyArea) {
    cairo_surface_t* source = randomSurface(4, 4, 3);
    EXPECT_EQ(upscaleBilinear(source, 0, 0, 2, {0, 0, 0, 5}), nullptr);
    EXPECT_EQ(upscaleBilinear(source, 0, 0, 2, {0, 0, 5, -1}), nullptr);
    cairo_surface_destroy(source);
}

}  // namespace
}  // namespace orvel::ui
