#include "ui/image_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvel::ui {
namespace {

bool usable(const ImagePixels& pixels) {
    return pixels.width > 0 && pixels.height > 0 && pixels.stride >= static_cast<std::size_t>(pixels.width) * 4 &&
           pixels.pixels.size() >= pixels.stride * static_cast<std::size_t>(pixels.height);
}

// 0xAARRGGBB words, premultiplied.
std::vector<std::uint8_t> cairoOrder(const ImagePixels& pixels) {
    std::vector<std::uint8_t> converted(pixels.stride * static_cast<std::size_t>(pixels.height));
    if (pixels.layout == platform::PixelLayout::cairoArgb32) {
        std::memcpy(converted.data(), pixels.pixels.data(), converted.size());
        return converted;
    }
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* source = pixels.pixels.data() + pixels.stride * static_cast<std::size_t>(y);
        std::uint8_t* row = converted.data() + pixels.stride * static_cast<std::size_t>(y);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* pixel = source + x * 4;
            const std::uint32_t word = (std::uint32_t{pixel[3]} << 24) | (std::uint32_t{pixel[0]} << 16) |
                                       (std::uint32_t{pixel[1]} << 8) | pixel[2];
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    return converted;
}

// Averages 2 × 2 pixels into one, byte by byte (the layout of the bytes is kept). An odd last
// column or row is dropped: at the reductions this serves, that is well under a point.
std::vector<std::uint8_t> halve(const std::uint8_t* source, int width, int height, std::size_t stride, int& halfWidth,
                                int& halfHeight) {
    halfWidth = width / 2;
    halfHeight = height / 2;
    std::vector<std::uint8_t> half(static_cast<std::size_t>(halfWidth) * halfHeight * 4);
    for (int y = 0; y < halfHeight; ++y) {
        const std::uint8_t* top = source + stride * static_cast<std::size_t>(2 * y);
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* target = half.data() + static_cast<std::size_t>(y) * halfWidth * 4;
        for (int x = 0; x < halfWidth; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int left = 8 * x + channel;
                target[4 * x + channel] = static_cast<std::uint8_t>(
                    (top[left] + top[left + 4] + bottom[left] + bottom[left + 4] + 2) >> 2);
            }
        }
    }
    return half;
}

// The four bytes of a pixel word, each widened into a 16-bit lane of a 64-bit word.
inline std::uint64_t spreadBytes(std::uint32_t word) {
    std::uint64_t value = word;
    value = (value | (value << 16)) & 0x0000FFFF0000FFFFull;
    value = (value | (value << 8)) & 0x00FF00FF00FF00FFull;
    return value;
}

// Averages blocks of reduction × reduction pixels (fewer at the right and bottom edges) straight
// from the decoded bytes into Cairo's byte order. Up to 16 × 16 pixels a block, the sums of all
// four channels fit side by side in one 64-bit word.
std::vector<std::uint8_t> reduce(const std::uint8_t* data, int width, int height, std::size_t stride,
                                 platform::PixelLayout layout, int reduction, int& reducedWidth, int& reducedHeight) {
    reduction = std::min(reduction, 16);
    // Even reductions of pictures of at least 2 × 2 pixels start with a fast halving.
    std::vector<std::uint8_t> halved;
    if (reduction % 2 == 0 && width >= 2 && height >= 2) {
        halved = halve(data, width, height, stride, width, height);
        data = halved.data();
        stride = static_cast<std::size_t>(width) * 4;
        reduction /= 2;
    }
    reducedWidth = (width + reduction - 1) / reduction;
    reducedHeight = (height + reduction - 1) / reduction;
    // The 16-bit lane that holds each channel.
    int red = 0, green = 1, blue = 2, alpha = 3;
    if (layout == platform::PixelLayout::cairoArgb32) {
        red = 2, green = 1, blue = 0, alpha = 3;  // 0xAARRGGBB
    } else if constexpr (std::endian::native == std::endian::big) {
        red = 3, green = 2, blue = 1, alpha = 0;  // bytes R, G, B, A read as one big-endian word
    }
    std::vector<std::uint8_t> reduced(static_cast<std::size_t>(reducedWidth) * reducedHeight * 4);
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(reducedWidth));
    for (int blockRow = 0; blockRow < reducedHeight; ++blockRow) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = blockRow * reduction;
        const int rows = std::min(reduction, height - top);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* source = data + stride * static_cast<std::size_t>(y);
            for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
                const int left = blockColumn * reduction;
                const int right = std::min(width, left + reduction);
                std::uint64_t sum = 0;
                for (int x = left; x < right; ++x) {
                    std::uint32_t word;
                    std::memcpy(&word, source + x * 4, 4);
                    sum += spreadBytes(word);
                }
                sums[static_cast<std::size_t>(blockColumn)] += sum;
            }
        }
        std::uint8_t* target = reduced.data() + static_cast<std::size_t>(blockRow) * reducedWidth * 4;
        for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
            const int columns = std::min(reduction, width - blockColumn * reduction);
            const std::uint32_t count = static_cast<std::uint32_t>(columns * rows);
            const std::uint64_t sum = sums[static_cast<std::size_t>(blockColumn)];
            auto average = [count, sum](int lane) {
                return ((static_cast<std::uint32_t>(sum >> (16 * lane)) & 0xFFFFu) + count / 2) / count;
            };
            const std::uint32_t word = (average(alpha) << 24) | (average(red) << 16) | (average(green) << 8) | average(blue);
            std::memcpy(target + blockColumn * 4, &word, 4);
        }
    }
    return reduced;
}

}  // namespace

cairo_surface_t* reducedSurface(cairo_surface_t* surface, int reduction) {
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    std::vector<std::uint8_t> reduced =
        reduce(cairo_image_surface_get_data(surface), width, height,
               static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), platform::PixelLayout::cairoArgb32,
               reduction, width, height);
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    std::uint8_t* target = cairo_image_surface_get_data(result);
    const int stride = cairo_image_surface_get_stride(result);
    for (int y = 0; y < height; ++y) {
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * stride, reduced.data() + static_cast<std::size_t>(y) * width * 4,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(result);
    return result;
}

ImageSurfaceCache::~ImageSurfaceCache() { clear(); }

void ImageSurfaceCache::clear() {
    for (auto& entry : entries_) {
        if (entry->surface) cairo_surface_destroy(entry->surface);
    }
    entries_.clear();
}

cairo_surface_t* ImageSurfaceCache::surface(const std::shared_ptr<const ImagePixels>& pixels, int reduction) {
    if (!pixels || !usable(*pixels)) return nullptr;
    reduction = std::max(1, reduction);
    for (auto& entry : entries_) {
        if (entry->pixels == pixels && entry->reduction == reduction) return entry->surface;
    }
    auto entry = std::make_unique<Entry>();
    entry->pixels = pixels;
    entry->reduction = reduction;
    int width = pixels->width;
    int height = pixels->height;
    std::size_t stride = pixels->stride;
    std::uint8_t* data = nullptr;
    if (reduction > 1) {
        entry->storage = reduce(pixels->pixels.data(), width, height, stride, pixels->layout, reduction, width, height);
        stride = static_cast<std::size_t>(width) * 4;
        data = entry->storage.data();
    } else if (pixels->layout == platform::PixelLayout::cairoArgb32 &&
               stride % static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 1)) == 0) {
        // Already in Cairo's order: drawn from as it is (a source surface is only read).
        data = const_cast<std::uint8_t*>(pixels->pixels.data());
    } else {
        entry->storage = cairoOrder(*pixels);
        data = entry->storage.data();
    }
    entry->surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(stride));
    cairo_surface_t* result = entry->surface;
    entries_.push_back(std::move(entry));
    return result;
}

}  // namespace orvel::ui
