#include "ui/banded_render.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "platform/dispatch/concurrent_queue.h"

namespace orvel::ui {
namespace {

// A band has at least this many device pixels (fewer bands for a smaller frame), and a frame at
// most this many bands. Every band walks the whole tree, draws the margins of the effects that
// reach into it again, and waits on the others for the font lock; measured on the large widget at
// scale 2 (0.56 megapixels), two bands take 10% more CPU time than one for 25% less wall time,
// four bands 25% more CPU time for little more.
constexpr long long smallestBandPixels = 256 * 1024;
constexpr int mostBands = 8;
constexpr int mostRequestedBands = 64;

// A mapping of its own for a frame of some megabytes, starting on a huge-page boundary and asking
// for huge pages: the kernel then zeroes and maps 2 MiB at a time rather than a page at a time.
struct FrameMapping {
    void* address = nullptr;
    std::size_t bytes = 0;
};

constexpr std::size_t hugePageBytes = 2 * 1024 * 1024;

void unmapFrame(void* mapping) {
    auto* frame = static_cast<FrameMapping*>(mapping);
    munmap(frame->address, frame->bytes);
    delete frame;
}

FrameMapping* mapFrame(std::size_t bytes, std::size_t page) {
    const std::size_t mappedBytes = (bytes + page - 1) / page * page;
    const std::size_t reserved = mappedBytes + hugePageBytes;
    void* reservation = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservation == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(reservation);
    const std::uintptr_t aligned = (base + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    if (aligned > base) munmap(reservation, aligned - base);
    const std::uintptr_t end = base + reserved;
    if (end > aligned + mappedBytes) munmap(reinterpret_cast<void*>(aligned + mappedBytes), end - aligned - mappedBytes);
    auto* address = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(address, mappedBytes, MADV_HUGEPAGE);
#endif
    return new FrameMapping{address, mappedBytes};
}

const cairo_user_data_key_t pixelsKey{};

}  // namespace

// A frame's pixels are zeroed (transparent) and present before the bands start: left to fault in
// page by page, the bands' first drawing queued in the kernel for the page table they share. A
// fresh block is populated in one call.
cairo_surface_t* createFrameSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    FrameMapping* mapping = stride > 0 && page > 0 && bytes >= hugePageBytes ? mapFrame(bytes, page) : nullptr;
    void* pixels = mapping ? mapping->address : stride > 0 ? std::calloc(bytes, 1) : nullptr;
    if (!pixels) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const auto start = reinterpret_cast<std::uintptr_t>(pixels);
    const std::uintptr_t first = page > 0 ? (start + page - 1) / page * page : start;
    const std::uintptr_t last = page > 0 ? (start + bytes) / page * page : start;
    // Without it (an older kernel), the pages come in as they are first drawn on.
#ifdef MADV_POPULATE_WRITE
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
    const bool owned = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                       (mapping ? cairo_surface_set_user_data(surface, &pixelsKey, mapping, unmapFrame)
                                : cairo_surface_set_user_data(surface, &pixelsKey, pixels, std::free)) == CAIRO_STATUS_SUCCESS;
    if (!owned) {
        cairo_surface_destroy(surface);
        if (mapping) {
            unmapFrame(mapping);
        } else {
            std::free(pixels);
        }
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    return surface;
}

FramePixels framePixels(cairo_surface_t* surface) {
    return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
}

int bandCount(int width, int rows, int requested) {
    if (requested > 0) return std::clamp(requested, 1, std::clamp(rows, 1, mostRequestedBands));
    const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(rows, 0);
    const int bySize = static_cast<int>(std::min<long long>(pixels / smallestBandPixels, mostBands));
    return std::clamp(std::min(bySize, platform::availableProcessors()), 1, mostBands);
}

// Each band has its own thread, and its own Cairo surface over its rows of the frame's pixels
// (drawing changes the target surface's state, its clip, so two threads may not draw on one
// surface); the drawing gives it its own picture surfaces and live patches.
void drawInBands(RenderedFrame::State& state, FrameStart start, const BandDrawing& drawBand) {
    const FramePixels pixels = framePixels(state.surface);
    const int bands = bandCount(pixels.width, pixels.height, state.options.drawingBands);
    std::vector<std::vector<LivePatch>> patches(static_cast<std::size_t>(bands));
    cairo_surface_flush(state.surface);
    auto drawOneBand = [&](int band) {
        const int top = static_cast<int>(static_cast<long long>(pixels.height) * band / bands);
        const int bottom = static_cast<int>(static_cast<long long>(pixels.height) * (band + 1) / bands);
        cairo_surface_t* target = state.surface;
        if (bands > 1) {
            target = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pixels.data) +
                                                             static_cast<std::ptrdiff_t>(top) * pixels.stride,
                                                         CAIRO_FORMAT_ARGB32, pixels.width, bottom - top, pixels.stride);
            cairo_surface_set_device_offset(target, 0, -top);
        }
        cairo_t* context = cairo_create(target);
        if (start == FrameStart::cleared) {
            cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
            cairo_paint(context);
            cairo_set_operator(context, CAIRO_OPERATOR_OVER);
        }
        drawBand(context, pixels, patches[static_cast<std::size_t>(band)]);
        cairo_destroy(context);
        cairo_surface_flush(target);
        if (target != state.surface) cairo_surface_destroy(target);
    };
    platform::concurrentPerform(static_cast<std::size_t>(bands),
                                [&drawOneBand](std::size_t band) { drawOneBand(static_cast<int>(band)); });
    cairo_surface_mark_dirty(state.surface);
    state.livePatches.clear();
    for (std::vector<LivePatch>& band : patches) {
        std::move(band.begin(), band.end(), std::back_inserter(state.livePatches));
    }
}

}  // namespace orvel::ui
