/*
 * Checks that compositeEnlargedOver yields the same bytes as Cairo's own bilinear enlargement.
 * Each case draws one small noise picture onto two identical noise backdrops, once through a Cairo
 * context and once through the function under test, then compares the whole targets. Pixels
 * outside the drawn area are therefore checked too: they must keep the backdrop.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/upscale.h"

namespace orvel::ui {
namespace {

// A busy premultiplied picture: every alpha from clear to opaque, colour never above it.
cairo_surface_t* busySurface(int width, int height, unsigned seed) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned noise = seed * 2654435761u + 1;
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const std::uint32_t alpha = (noise >> 24) & 0xff;
            // The modulo keeps a channel within alpha, as premultiplied ARGB32 requires: with
            // alpha 127, a raw 200 becomes 200 % 128 = 72.
            const auto channel = [&](int shift) { return alpha == 0 ? 0u : ((noise >> shift) & 0xff) % (alpha + 1); };
            const std::uint32_t pixel = alpha << 24 | channel(4) << 16 | channel(9) << 8 | channel(14);
            std::memcpy(data + y * stride + x * 4, &pixel, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

std::vector<unsigned char> pixelsOf(cairo_surface_t* surface) {
    // Finishes pending drawing, so the bytes read below are current.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return {data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface)};
}

// What the renderer hands Cairo otherwise: the copy scaled back bilinearly, nothing beyond its
// edges, over what is there, clipped to whole pixels.
TEST(UpscaleTest, EnlargesAndBlendsExactlyAsCairoDoes) {
    struct Case {
        const char* name;
        int factor;
        int originX, originY;  // where the enlarged copy starts on the target
        DeviceRect area;       // what is drawn
    } cases[] = {
        {"halving, all of it", 2, 3, 5, {0, 0, 64, 48}},
        {"by four, an area not on the grid", 4, -7, 2, {5, 9, 41, 30}},
        {"by eight, past the copy's edges", 8, 10, 6, {0, 0, 64, 48}},
        {"by sixteen, far outside on every side", 16, -20, -12, {1, 1, 62, 46}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        cairo_surface_t* copy = busySurface(7, 5, static_cast<unsigned>(test.factor));
        // The same seed gives both targets the same backdrop, so a difference can only come from
        // the drawing.
        cairo_surface_t* expected = busySurface(64, 48, 99);
        cairo_surface_t* actual = busySurface(64, 48, 99);

        cairo_t* context = cairo_create(expected);
        // Clipped before the transform is set, so the area stays in target pixels rather than
        // being scaled by the factor.
        cairo_rectangle(context, test.area.x, test.area.y, test.area.width, test.area.height);
        cairo_clip(context);
        // Translating before scaling leaves the origin unscaled: at factor 2 and origin (3, 5),
        // the 7x5 copy covers x 3 to 17 and y 5 to 15.
        cairo_translate(context, test.originX, test.originY);
        cairo_scale(context, test.factor, test.factor);
        cairo_set_source_surface(context, copy, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_NONE);
        cairo_paint(context);
        cairo_destroy(context);

        // Cairo needs this flush before its pixels are accessed directly, and the mark-dirty call
        // afterwards.
        cairo_surface_flush(actual);
        compositeEnlargedOver(copy, test.factor, actual, test.originX, test.originY, test.area);
        cairo_surface_mark_dirty(actual);

        EXPECT_TRUE(pixelsOf(actual) == pixelsOf(expected));
        cairo_surface_destroy(actual);
        cairo_surface_destroy(expected);
        cairo_surface_destroy(copy);
    }
}

}  // namespace
}  // namespace orvel::ui
