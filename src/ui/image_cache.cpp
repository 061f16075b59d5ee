#include "ui/image_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <future>
#include <mutex>

namespace orvel::ui {
namespace {

// Pixels left uninitialised: every byte is written before it is read.
using Buffer = std::unique_ptr<std::uint8_t[]>;
Buffer buffer(std::size_t bytes) { return Buffer(new std::uint8_t[std::max<std::size_t>(bytes, 4)]); }

bool usable(const ImagePixels& pixels) {
    return pixels.width > 0 && pixels.height > 0 && pixels.stride >= static_cast<std::size_t>(pixels.width) * 4 &&
           pixels.pixels.size() >= pixels.stride * static_cast<std::size_t>(pixels.height);
}

// A view of pixels being reduced: either the caller's or a buffer of our own.
struct Pixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    platform::PixelLayout layout = platform::PixelLayout::rgbaPremultiplied;
    Buffer owned{};
};

// Averages 2 × 2 pixels into one, byte by byte (the byte order is kept). An odd last column or
// row is dropped: at the reductions this serves, that is well under a point.
Pixels halve(const Pixels& source) {
    Pixels half;
    half.width = source.width / 2;
    half.height = source.height / 2;
    half.stride = static_cast<std::size_t>(half.width) * 4;
    half.layout = source.layout;
    half.owned = buffer(half.stride * static_cast<std::size_t>(half.height));
    for (int y = 0; y < half.height; ++y) {
        const std::uint8_t* top = source.data + source.stride * static_cast<std::size_t>(2 * y);
        const std::uint8_t* bottom = top + source.stride;
        std::uint8_t* target = half.owned.get() + half.stride * static_cast<std::size_t>(y);
        for (int x = 0; x < half.width; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int left = 8 * x + channel;
                target[4 * x + channel] =
                    static_cast<std::uint8_t>((top[left] + top[left + 4] + bottom[left] + bottom[left + 4] + 2) >> 2);
            }
        }
    }
    half.data = half.owned.get();
    return half;
}

// The four bytes of a pixel word, each widened into a 16-bit lane of a 64-bit word.
inline std::uint64_t spreadBytes(std::uint32_t word) {
    std::uint64_t value = word;
    value = (value | (value << 16)) & 0x0000FFFF0000FFFFull;
    value = (value | (value << 8)) & 0x00FF00FF00FF00FFull;
    return value;
}

// The lane (of a native 32-bit word) that holds each channel.
struct Lanes {
    int red = 0, green = 1, blue = 2, alpha = 3;
};
Lanes lanesOf(platform::PixelLayout layout) {
    if (layout == platform::PixelLayout::cairoArgb32) return {2, 1, 0, 3};  // 0xAARRGGBB
    if constexpr (std::endian::native == std::endian::big) return {3, 2, 1, 0};
    return {0, 1, 2, 3};
}

// Averages blocks of reduction × reduction pixels (fewer at the right and bottom edges) into
// Cairo's byte order. Up to 16 × 16 pixels a block, the sums of all four channels fit side by
// side in one 64-bit word; `reduction` 1 only reorders the bytes.
void averageInto(const Pixels& source, int reduction, std::uint8_t* target, int reducedWidth, int reducedHeight) {
    const Lanes lanes = lanesOf(source.layout);
    auto word = [&lanes](auto channel) {
        return (channel(lanes.alpha) << 24) | (channel(lanes.red) << 16) | (channel(lanes.green) << 8) | channel(lanes.blue);
    };
    if (reduction == 1) {
        for (int y = 0; y < reducedHeight; ++y) {
            const std::uint8_t* row = source.data + source.stride * static_cast<std::size_t>(y);
            std::uint8_t* out = target + static_cast<std::size_t>(y) * reducedWidth * 4;
            for (int x = 0; x < reducedWidth; ++x) {
                std::uint32_t in;
                std::memcpy(&in, row + x * 4, 4);
                const std::uint32_t result = word([in](int lane) { return (in >> (8 * lane)) & 0xFFu; });
                std::memcpy(out + x * 4, &result, 4);
            }
        }
        return;
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(reducedWidth));
    for (int blockRow = 0; blockRow < reducedHeight; ++blockRow) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = blockRow * reduction;
        const int rows = std::min(reduction, source.height - top);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* row = source.data + source.stride * static_cast<std::size_t>(y);
            for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
                const int left = blockColumn * reduction;
                const int right = std::min(source.width, left + reduction);
                std::uint64_t sum = 0;
                for (int x = left; x < right; ++x) {
                    std::uint32_t in;
                    std::memcpy(&in, row + x * 4, 4);
                    sum += spreadBytes(in);
                }
                sums[static_cast<std::size_t>(blockColumn)] += sum;
            }
        }
        std::uint8_t* out = target + static_cast<std::size_t>(blockRow) * reducedWidth * 4;
        for (int blockColumn = 0; blockColumn < reducedWidth; ++blockColumn) {
            const int columns = std::min(reduction, source.width - blockColumn * reduction);
            const std::uint32_t count = static_cast<std::uint32_t>(columns * rows);
            const std::uint64_t sum = sums[static_cast<std::size_t>(blockColumn)];
            const std::uint32_t result = word([count, sum](int lane) {
                return ((static_cast<std::uint32_t>(sum >> (16 * lane)) & 0xFFFFu) + count / 2) / count;
            });
            std::memcpy(out + blockColumn * 4, &result, 4);
        }
    }
}

// `source` reduced by `reduction` (at most 16) into a new buffer in Cairo's byte order, rows of
// width × 4 bytes. Even factors halve first, which is quick.
Buffer reduce(Pixels source, int reduction, int& reducedWidth, int& reducedHeight) {
    reduction = std::clamp(reduction, 1, 16);
    while (reduction % 2 == 0 && source.width >= 2 && source.height >= 2) {
        source = halve(source);
        reduction /= 2;
    }
    if (reduction == 1 && source.owned && source.stride == static_cast<std::size_t>(source.width) * 4) {
        // Halved into a buffer of our own: put in Cairo's order where it lies, not copied again.
        reducedWidth = source.width;
        reducedHeight = source.height;
        if (source.layout != platform::PixelLayout::cairoArgb32) {
            averageInto(source, 1, source.owned.get(), reducedWidth, reducedHeight);
        }
        return std::move(source.owned);
    }
    reducedWidth = (source.width + reduction - 1) / reduction;
    reducedHeight = (source.height + reduction - 1) / reduction;
    Buffer reduced = buffer(static_cast<std::size_t>(reducedWidth) * reducedHeight * 4);
    averageInto(source, reduction, reduced.get(), reducedWidth, reducedHeight);
    return reduced;
}

// Reduced copies outlive the frame for as long as their picture does: a widget process draws the
// same (kept) artwork again and again, and reducing it is a good part of a frame.
struct ReducedCopy {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::uint8_t[]> data;
};

// A copy being made is listed too, so that the bands of a frame drawing the same picture at once
// wait for the one reduction rather than each making its own.
struct KeptCopy {
    std::weak_ptr<const ImagePixels> pixels;
    int reduction = 1;
    std::shared_future<ReducedCopy> copy;
};

struct ReducedCopies {
    std::mutex mutex;
    std::vector<KeptCopy> copies;
};

ReducedCopies& reducedCopies() {
    static ReducedCopies* copies = new ReducedCopies();
    return *copies;
}

// Called with the mutex held.
void forgetCopiesOfGonePictures(ReducedCopies& copies) {
    std::erase_if(copies.copies, [](const KeptCopy& copy) { return copy.pixels.expired(); });
}

bool samePicture(const std::weak_ptr<const ImagePixels>& kept, const std::shared_ptr<const ImagePixels>& pixels) {
    return !kept.expired() && !kept.owner_before(pixels) && !pixels.owner_before(kept);
}

ReducedCopy reducedCopy(const std::shared_ptr<const ImagePixels>& pixels, int reduction) {
    ReducedCopies& copies = reducedCopies();
    std::shared_future<ReducedCopy> kept;
    std::promise<ReducedCopy> made;
    {
        std::lock_guard lock(copies.mutex);
        forgetCopiesOfGonePictures(copies);
        for (const KeptCopy& copy : copies.copies) {
            if (copy.reduction == reduction && samePicture(copy.pixels, pixels)) kept = copy.copy;
        }
        if (!kept.valid()) {
            if (copies.copies.size() >= 16) copies.copies.erase(copies.copies.begin());
            copies.copies.push_back({pixels, reduction, made.get_future().share()});
        }
    }
    if (kept.valid()) return kept.get();
    ReducedCopy copy;
    Pixels source{pixels->pixels.data(), pixels->width, pixels->height, pixels->stride, pixels->layout};
    copy.data = reduce(std::move(source), reduction, copy.width, copy.height);
    made.set_value(copy);
    return copy;
}

}  // namespace

cairo_surface_t* reducedSurface(cairo_surface_t* surface, int reduction) {
    cairo_surface_flush(surface);
    Pixels source{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                  cairo_image_surface_get_height(surface),
                  static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), platform::PixelLayout::cairoArgb32};
    int width = 0;
    int height = 0;
    Buffer reduced = reduce(std::move(source), reduction, width, height);
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    std::uint8_t* target = cairo_image_surface_get_data(result);
    const int stride = cairo_image_surface_get_stride(result);
    for (int y = 0; y < height; ++y) {
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * stride, reduced.get() + static_cast<std::size_t>(y) * width * 4,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(result);
    return result;
}

void forgetReducedCopiesOfGonePictures() {
    ReducedCopies& copies = reducedCopies();
    std::lock_guard lock(copies.mutex);
    forgetCopiesOfGonePictures(copies);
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
    reduction = std::clamp(reduction, 1, 16);
    for (auto& entry : entries_) {
        if (entry->pixels == pixels && entry->reduction == reduction) return entry->surface;
    }
    auto entry = std::make_unique<Entry>();
    entry->pixels = pixels;
    entry->reduction = reduction;
    std::uint8_t* data = nullptr;
    int width = pixels->width;
    int height = pixels->height;
    std::size_t stride = pixels->stride;
    if (reduction == 1 && pixels->layout == platform::PixelLayout::cairoArgb32 && stride % 4 == 0) {
        // Already in Cairo's order: drawn from as it is (a source surface is only read).
        data = const_cast<std::uint8_t*>(pixels->pixels.data());
    } else {
        ReducedCopy copy = reducedCopy(pixels, reduction);
        width = copy.width;
        height = copy.height;
        entry->storage = std::move(copy.data);
        stride = static_cast<std::size_t>(width) * 4;
        // Only read: Cairo draws from a source surface without writing to it.
        data = const_cast<std::uint8_t*>(entry->storage.get());
    }
    entry->surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(stride));
    cairo_surface_t* result = entry->surface;
    entries_.push_back(std::move(entry));
    return result;
}

}  // namespace orvel::ui
