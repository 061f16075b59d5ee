/*
 * Blurs, flattens and tints ARGB32 Cairo image surfaces by rewriting their pixel memory in place.
 * The two blurs turn sigma into a box width, fetch the pixels through one shared check, and run
 * box passes along the rows and then down the columns, on whole pixels or on a separate plane of
 * alpha bytes. Direct access has to sit between a Cairo flush, which finishes pending drawing, and
 * a mark-dirty call, which tells Cairo that the memory changed. Rows are found by stride, since it
 * may be wider than the pixels.
 */
#include "ui/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace orvel::ui {
namespace {

// One box pass along rows (`horizontal`) or columns of pixels of `channels` bytes; `radius`
// pixels either side, zero outside.
template <int channels>
void boxPass(std::uint8_t* data, int width, int height, int stride, int radius, bool horizontal,
             std::vector<std::uint32_t>& sums, std::vector<std::uint8_t>& scratch) {
    // Always odd, so the box is centred on its pixel: radius 2 gives a window of 5.
    const int window = 2 * radius + 1;
    // Dividing by the window becomes a multiplication in 24-bit fixed point, with 1 << 23 added to
    // round. It fits 32 bits: for window 5 the reciprocal is 3355443, and the largest sum, 1275,
    // gives 4278189825 plus 8388608, still below 2^32, and shifts down to 255.
    const std::uint32_t reciprocal = (1u << 24) / static_cast<std::uint32_t>(window);
    if (horizontal) {
        // The row with `radius` + 1 transparent pixels either side, so the window never checks bounds.
        const int padding = radius + 1;
        // Zeroed once for all rows: the copy below overwrites only the middle, so the padding
        // stays transparent.
        scratch.assign(static_cast<std::size_t>(width + 2 * padding) * channels, 0);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            // The pass writes into `row` while pixels leaving the window are still needed with
            // their old values, so it reads from this copy.
            std::memcpy(scratch.data() + static_cast<std::size_t>(padding) * channels, row, static_cast<std::size_t>(width) * channels);
            const std::uint8_t* padded = scratch.data() + static_cast<std::size_t>(padding) * channels;
            std::uint32_t sum[channels] = {};
            // Primes the sum with the window of the imaginary pixel at x = -1, from -radius - 1 to
            // radius - 1. The first step below then adds one pixel and drops one like the others,
            // which is why the padding is radius + 1 wide.
            for (int x = -radius - 1; x < radius; ++x) {
                for (int channel = 0; channel < channels; ++channel) sum[channel] += padded[x * channels + channel];
            }
            for (int x = 0; x < width; ++x) {
                for (int channel = 0; channel < channels; ++channel) {
                    sum[channel] += padded[(x + radius) * channels + channel];
                    sum[channel] -= padded[(x - radius - 1) * channels + channel];
                    row[x * channels + channel] = static_cast<std::uint8_t>((sum[channel] * reciprocal + (1u << 23)) >> 24);
                }
            }
        }
        return;
    }
    // Columns, a row at a time: running sums per column and channel.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    // Going row by row reads memory in order, where walking down single columns would jump a whole
    // stride per pixel.
    sums.assign(rowBytes, 0);
    scratch.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Keeps the unblurred rows, packed without stride padding, because rows already
        // overwritten in `data` still have to be subtracted later.
        std::memcpy(scratch.data() + rowBytes * static_cast<std::size_t>(y), data + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
    }
    // The window of row 0 reaches down to row `radius`; rows above the image count as zero, and
    // the limit keeps a short image from being read past its end.
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const std::uint8_t* source = scratch.data() + rowBytes * static_cast<std::size_t>(y);
        for (std::size_t index = 0; index < rowBytes; ++index) sums[index] += source[index];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::size_t index = 0; index < rowBytes; ++index) {
            row[index] = static_cast<std::uint8_t>((sums[index] * reciprocal + (1u << 23)) >> 24);
        }
        // Moves the window on after the row is written, unlike the horizontal pass, which moves it
        // before. With radius 2, after row 4 row 7 enters and row 2 leaves, giving rows 3 to 7 for
        // row 5.
        const int entering = y + radius + 1;
        const int leaving = y - radius;
        if (entering < height) {
            const std::uint8_t* source = scratch.data() + rowBytes * static_cast<std::size_t>(entering);
            for (std::size_t index = 0; index < rowBytes; ++index) sums[index] += source[index];
        }
        if (leaving >= 0) {
            const std::uint8_t* source = scratch.data() + rowBytes * static_cast<std::size_t>(leaving);
            for (std::size_t index = 0; index < rowBytes; ++index) sums[index] -= source[index];
        }
    }
}

// Three box passes each way approximate the Gaussian.
template <int Channels>
void boxBlurPasses(std::uint8_t* data, int width, int height, int stride, int radius) {
    // Shared by the six passes, so the buffers can keep their allocation from one pass to the
    // next.
    std::vector<std::uint32_t> sums;
    std::vector<std::uint8_t> scratch;
    for (int pass = 0; pass < 3; ++pass) boxPass<Channels>(data, width, height, stride, radius, true, sums, scratch);
    for (int pass = 0; pass < 3; ++pass) boxPass<Channels>(data, width, height, stride, radius, false, sums, scratch);
}

// A surface's pixels, flushed for direct access; nothing when it has none to blur.
struct SurfacePixels {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The flush must come before the data pointer is read. A surface without pixel data or with an
// empty side yields nullopt, and both blurs then return without touching it.
std::optional<SurfacePixels> pixelsToBlur(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    SurfacePixels pixels{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                         cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
    return pixels;
}

}  // namespace

int boxBlurWidth(double sigma) {
    // Rounds to the nearest whole width: sigma 2 gives 3.76 + 0.5, floored to 4. The callers halve
    // that to radius 2.
    return static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
}

void gaussianBlur(cairo_surface_t* surface, double sigma) {
    const int boxWidth = boxBlurWidth(sigma);
    // A width below 2 would mean radius 0, a window of one pixel that changes nothing; sigma 0.5
    // gives width 1 and ends here.
    if (boxWidth < 2) return;
    std::optional<SurfacePixels> pixels = pixelsToBlur(surface);
    if (!pixels) return;
    boxBlurPasses<4>(pixels->data, pixels->width, pixels->height, pixels->stride, boxWidth / 2);
    cairo_surface_mark_dirty(surface);
}

// The colour bytes still belong to the old alpha afterwards, so they no longer match it as
// premultiplied values. colorizeAlpha suits the result because it reads only the alpha byte.
void gaussianBlurAlpha(cairo_surface_t* surface, double sigma) {
    const int boxWidth = boxBlurWidth(sigma);
    if (boxWidth < 2) return;
    std::optional<SurfacePixels> pixels = pixelsToBlur(surface);
    if (!pixels) return;
    std::uint8_t* data = pixels->data;
    const int width = pixels->width;
    const int height = pixels->height;
    const int stride = pixels->stride;
    // The alpha bytes on their own, a quarter of the pixels' bytes, blurred and put back.
    const auto planeWidth = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> plane(planeWidth * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // ARGB32 pixels are native-endian 32-bit words, so reading whole words puts alpha in the
        // top 8 bits on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) plane[static_cast<std::size_t>(y) * planeWidth + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    // The plane has no row padding, so its stride is simply the width.
    boxBlurPasses<1>(plane.data(), width, height, width, boxWidth / 2);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            row[x] = (row[x] & 0x00ffffffu) | std::uint32_t{plane[static_cast<std::size_t>(y) * planeWidth + static_cast<std::size_t>(x)]} << 24;
        }
    }
    cairo_surface_mark_dirty(surface);
}

void makeOpaque(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel >> 24;
            // Alpha 0 has no colour to recover and would divide by zero below; alpha 255 needs no
            // division. Setting the top byte is enough for both.
            if (alpha == 0 || alpha == 255) {
                row[x] = pixel | 0xff000000u;
                continue;
            }
            auto channel = [&](int shift) {
                // Undoes the premultiplication, rounding to nearest: a channel of 64 at alpha 128
                // becomes 128. The cap at 255 keeps a channel larger than its alpha from spilling
                // into the neighbouring channel's bits.
                return std::min<std::uint32_t>(255, (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha);
            };
            row[x] = 0xff000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    cairo_surface_mark_dirty(surface);
}

void colorizeAlpha(cairo_surface_t* surface, double red, double green, double blue, double opacity) {
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Opacity in 16-bit fixed point, where 65536 stands for 1, so full opacity keeps alpha exactly
    // and 0.5 turns 200 into 100.
    const std::uint32_t scaledOpacity = static_cast<std::uint32_t>(std::clamp(opacity, 0.0, 1.0) * 65536);
    const auto channel = [](double value) { return static_cast<std::uint32_t>(std::clamp(value, 0.0, 1.0) * 255 + 0.5); };
    const std::uint32_t r = channel(red);
    const std::uint32_t g = channel(green);
    const std::uint32_t b = channel(blue);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = ((row[x] >> 24) * scaledOpacity) >> 16;
            // Cairo expects premultiplied colour, so the channels are scaled by the new alpha;
            // adding 127 rounds the division by 255.
            row[x] = (alpha << 24) | (((r * alpha + 127) / 255) << 16) | (((g * alpha + 127) / 255) << 8) |
                     ((b * alpha + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace orvel::ui
