#include "ui/png_encoding.h"

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/render_state.h"

namespace orvel::ui {
namespace {

void appendWord(platform::Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendChunk(platform::Bytes& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
    appendWord(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    if (size > 0) out.insert(out.end(), data, data + size);
    appendWord(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(4 + size))));
}

// PNG stores straight (not premultiplied) colour; Cairo keeps each pixel as a premultiplied
// native-endian 0xAARRGGBB word.
std::array<std::uint8_t, 4> straight(std::uint32_t pixel) {
    const unsigned alpha = pixel >> 24;
    const unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
    if (alpha == 255) return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue), 255};
    if (alpha == 0) return {0, 0, 0, 0};
    auto channel = [alpha](unsigned value) {
        const unsigned result = (value * 255 + alpha / 2) / alpha;
        return static_cast<std::uint8_t>(result > 255 ? 255 : result);
    };
    return {channel(red), channel(green), channel(blue), static_cast<std::uint8_t>(alpha)};
}

struct Surface {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    int width = 0;
};

// One band of rows, filtered (the Sub filter: each byte minus the one 4 bytes before it) and
// compressed as raw deflate. Every band but the last ends with a sync flush, on a byte boundary,
// so the bands joined one after the other form one deflate stream.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    bool last = false;
    std::vector<std::uint8_t> compressed;
    uLong adler = 1;
    std::size_t filteredSize = 0;
    bool ok = false;
};

// Each worker keeps one deflate state and one filter buffer for all the bands it takes, so the
// state's tables are allocated once a worker, not once a band.
struct Worker {
    z_stream stream{};
    bool ready = false;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> output;

    Worker() {
        // Run-length matches only: after the Sub filter most of a widget is runs of small
        // differences, and on it this was both quicker and smaller than the fastest general level.
        ready = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
    }
    ~Worker() {
        if (ready) deflateEnd(&stream);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
};

void encodeBand(const Surface& surface, Band& band, Worker& worker) {
    const std::size_t rowBytes = static_cast<std::size_t>(surface.width) * 4 + 1;
    std::vector<std::uint8_t>& filtered = worker.filtered;
    filtered.resize(rowBytes * static_cast<std::size_t>(band.rowCount));
    for (int row = 0; row < band.rowCount; ++row) {
        std::uint8_t* out = &filtered[static_cast<std::size_t>(row) * rowBytes];
        const std::uint8_t* source = surface.data + static_cast<std::size_t>(band.firstRow + row) * surface.stride;
        out[0] = 1;
        std::array<std::uint8_t, 4> previous{};
        for (int x = 0; x < surface.width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, source + static_cast<std::size_t>(x) * 4, 4);
            const std::array<std::uint8_t, 4> current = straight(word);
            for (int channel = 0; channel < 4; ++channel) {
                out[1 + x * 4 + channel] = static_cast<std::uint8_t>(current[channel] - previous[channel]);
            }
            previous = current;
        }
    }
    band.filteredSize = filtered.size();
    band.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));

    if (!worker.ready || deflateReset(&worker.stream) != Z_OK) return;
    z_stream& stream = worker.stream;
    worker.output.resize(std::max(worker.output.size(), deflateBound(&stream, static_cast<uLong>(filtered.size())) + 16));
    stream.next_in = filtered.data();
    stream.avail_in = static_cast<uInt>(filtered.size());
    stream.next_out = worker.output.data();
    stream.avail_out = static_cast<uInt>(worker.output.size());
    const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = band.last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
    band.compressed.assign(worker.output.begin(), worker.output.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
}

// Takes bands in order until none is left; the bands differ much in how hard they compress
// (busy artwork against plain panels), so many small bands keep the threads evenly busy.
void encodeBands(const Surface& surface, std::vector<Band>& bands, std::atomic<std::size_t>& next) {
    Worker worker;
    for (std::size_t index = next++; index < bands.size(); index = next++) encodeBand(surface, bands[index], worker);
}

}  // namespace

std::optional<platform::Bytes> encodePNG(const RenderedFrame& frame) {
    cairo_surface_t* cairoSurface = frame.state().surface;
    if (!cairoSurface) return std::nullopt;
    cairo_surface_flush(cairoSurface);
    Surface surface{cairo_image_surface_get_data(cairoSurface),
                    static_cast<std::size_t>(cairo_image_surface_get_stride(cairoSurface)),
                    cairo_image_surface_get_width(cairoSurface)};
    const int height = cairo_image_surface_get_height(cairoSurface);
    if (surface.width <= 0 || height <= 0 || !surface.data) return std::nullopt;

    // Bands of at least 24 rows, several a thread; a small frame is one band on this thread.
    constexpr int minimumBandRows = 24;
    constexpr int bandsPerThread = 4;
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int bandCount = std::clamp(height / minimumBandRows, 1, threads * bandsPerThread);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int index = 0; index < bandCount; ++index) {
        Band& band = bands[static_cast<std::size_t>(index)];
        band.firstRow = height * index / bandCount;
        band.rowCount = height * (index + 1) / bandCount - band.firstRow;
        band.last = index == bandCount - 1;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int index = 1; index < std::min(threads, bandCount); ++index) {
        workers.emplace_back([&surface, &bands, &next] { encodeBands(surface, bands, next); });
    }
    encodeBands(surface, bands, next);
    for (std::thread& worker : workers) worker.join();

    // The zlib stream: header (deflate, 32 KiB window, fastest), the bands, the Adler-32 of it all.
    std::vector<std::uint8_t> stream{0x78, 0x01};
    uLong adler = 1;
    for (const Band& band : bands) {
        if (!band.ok) return std::nullopt;
        stream.insert(stream.end(), band.compressed.begin(), band.compressed.end());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredSize));
    }
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));

    platform::Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.reserve(png.size() + stream.size() + 64);
    std::uint8_t header[13] = {};
    auto put = [&](int at, std::uint32_t value) {
        header[at] = static_cast<std::uint8_t>(value >> 24);
        header[at + 1] = static_cast<std::uint8_t>(value >> 16);
        header[at + 2] = static_cast<std::uint8_t>(value >> 8);
        header[at + 3] = static_cast<std::uint8_t>(value);
    };
    put(0, static_cast<std::uint32_t>(surface.width));
    put(4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    appendChunk(png, "IHDR", header, sizeof header);
    appendChunk(png, "IDAT", stream.data(), stream.size());
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace orvel::ui
