#include "ui/image_cache.h"

#include <algorithm>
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

// Averages blocks of reduction × reduction pixels (fewer at the right and bottom edges) straight
// from the decoded bytes into Cairo's byte order.
std::vector<std::uint8_t> reduce(const ImagePixels& pixels, int reduction, int& reducedWidth, int& reducedHeight) {
    const int width = pixels.width;
    const int height = pixels.height;
    reducedWidth = (width + reduction - 1) / reduction;
    reducedHeight = (height + reduction - 1) / reduction;
    // Channel positions of red, green, blue and alpha within a source pixel.
    int red = 0, green = 1, blue = 2, alpha = 3;
    if (pixels.layout == platform::PixelLayout::cairoArgb32) {
        const std::uint32_t probe = 0x03020100u;  // byte i of a native word holds i
        std::uint8_t order[4];
        std::memcpy(order, &probe, 4);
        // The word is 0xAARRGGBB: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
        for (int index = 0; index < 4; ++index) {
            if (order[index] == 0) blue = index;
            if (order[index] == 1) green = index;
            if (order[index] == 2) red = index;
            if (order[index] == 3) alpha = index;
        }
    }
    std::vector<std::uint8_t> reduced(static_cast<std::size_t>(reducedWidth) * reducedHeight * 4);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(reducedWidth) * 4);
    for (int blockRow = 0; blockRow < reducedHeight; ++blockRow) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = blockRow * reduction;
        const int rows = std::min(reduction, height - top);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* source = pixels.pixels.data() + pixels.stride * static_cast<std::size_t>(y);
            for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
                const int left = blockColumn * reduction;
                const int right = std::min(width, left + reduction);
                // Summed by byte position; the channels are picked out when the block is written.
                std::uint32_t byte[4] = {0, 0, 0, 0};
                for (int x = left; x < right; ++x) {
                    for (int position = 0; position < 4; ++position) byte[position] += source[x * 4 + position];
                }
                std::uint32_t* sum = &sums[static_cast<std::size_t>(blockColumn) * 4];
                for (int position = 0; position < 4; ++position) sum[position] += byte[position];
            }
        }
        std::uint8_t* target = reduced.data() + static_cast<std::size_t>(blockRow) * reducedWidth * 4;
        for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
            const int columns = std::min(reduction, width - blockColumn * reduction);
            const std::uint32_t count = static_cast<std::uint32_t>(columns * rows);
            const std::uint32_t* sum = &sums[static_cast<std::size_t>(blockColumn) * 4];
            auto average = [count](std::uint32_t total) { return (total + count / 2) / count; };
            const std::uint32_t word = (average(sum[alpha]) << 24) | (average(sum[red]) << 16) |
                                       (average(sum[green]) << 8) | average(sum[blue]);
            std::memcpy(target + blockColumn * 4, &word, 4);
        }
    }
    return reduced;
}

}  // namespace

ImageSurfaceCache::~ImageSurfaceCache() {
    for (auto& entry : entries_) {
        if (entry->surface) cairo_surface_destroy(entry->surface);
    }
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
        entry->storage = reduce(*pixels, reduction, width, height);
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
