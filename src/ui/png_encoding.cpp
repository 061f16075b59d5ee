#include "ui/png_encoding.h"

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/dispatch/concurrent_queue.h"
#include "platform/system/atomic_file.h"
#include "ui/render_state.h"

namespace orvel::ui {
namespace {

// Run-length matches only: after the Sub filter most of a widget is runs of small differences,
// and on it this was both quicker and smaller than the fastest general level. Its full window
// lets a band of up to 64 KiB go through without the window ever sliding, which would walk the
// whole hash and chain tables each time. One memory level below the default halves the hash
// heads (unused by run-length matching) and the symbol buffer, for deflate blocks of half the
// length: half a megabyte less at the peak of the largest frame, for 0.4% more bytes.
constexpr int windowBits = 15;
constexpr int memoryLevel = 7;
constexpr std::size_t windowBytes = std::size_t{2} << windowBits;
// deflate keeps this much look-ahead, and slides once its position reaches the window's end less it.
constexpr std::size_t lookAhead = 258 + 3 + 1;
constexpr std::size_t bandBytesAtMost = windowBytes - lookAhead - 1024;
constexpr int workersAtMost = 8;
constexpr int rowsFilteredAtOnce = 4;

constexpr std::size_t cacheLine = 64;
constexpr std::size_t pageSize = 4096;

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Memory for zlib from a block the caller set aside: no worker takes the allocator's lock or
// hands memory back while the others run. Should zlib ask for more than was set aside (another
// version of it), the rest comes from malloc.
struct DeflateArena {
    std::uint8_t* begin = nullptr;
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
};

voidpf arenaAllocate(voidpf opaque, uInt items, uInt size) {
    auto& arena = *static_cast<DeflateArena*>(opaque);
    const std::size_t bytes = roundUp(static_cast<std::size_t>(items) * size, cacheLine);
    if (bytes <= static_cast<std::size_t>(arena.end - arena.next)) {
        void* address = arena.next;
        arena.next += bytes;
        return address;
    }
    return std::malloc(bytes);
}

void arenaFree(voidpf opaque, voidpf address) {
    const auto& arena = *static_cast<const DeflateArena*>(opaque);
    auto* bytes = static_cast<std::uint8_t*>(address);
    if (bytes < arena.begin || bytes >= arena.end) std::free(address);
}

// What deflateInit2 asks for: the state, the window (twice its size), the chain and hash heads,
// and the pending and symbol buffers; with room for the rounding.
constexpr std::size_t deflateMemory() {
    const std::size_t window = std::size_t{1} << windowBits, hash = std::size_t{1} << (memoryLevel + 7),
                      literals = std::size_t{1} << (memoryLevel + 6);
    return 8192 + 2 * window + 2 * window + 2 * hash + 4 * literals + 8 * cacheLine;
}

std::array<std::uint8_t, 4> bigEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

void appendWord(platform::Bytes& out, std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes = bigEndian(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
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
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4 + 1; }
};

// One row with its filter byte: the Sub filter, each byte minus the one 4 bytes before it.
void filterRow(const std::uint8_t* source, int width, std::uint8_t* out) {
    out[0] = 1;
    std::array<std::uint8_t, 4> previous{};
    for (int x = 0; x < width; ++x) {
        std::uint32_t word;
        std::memcpy(&word, source + static_cast<std::size_t>(x) * 4, 4);
        const std::array<std::uint8_t, 4> current = straight(word);
        for (int channel = 0; channel < 4; ++channel) {
            out[1 + x * 4 + channel] = static_cast<std::uint8_t>(current[channel] - previous[channel]);
        }
        previous = current;
    }
}

// One band of rows compressed as raw deflate into its own part of the output block. Every band
// but the last ends with a sync flush, on a byte boundary, so the bands joined one after the
// other form one deflate stream.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    bool last = false;
    std::uint8_t* output = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    uLong adler = 1;  // of the filtered rows
    uLong crc = 0;    // of the compressed bytes
    bool ok = false;
};

// One deflate state and a few rows of filtered bytes, kept by a worker for every band it takes.
// The rows are filtered a few at a time into a buffer that stays in the cache, not all at once.
struct Worker {
    z_stream stream{};
    DeflateArena arena;
    bool ready = false;
    std::uint8_t* rows = nullptr;
};

// In the thread that uses it, so that its pages are first touched there, alongside the others.
bool startWorker(Worker& worker) {
    worker.ready = deflateInit2(&worker.stream, Z_BEST_SPEED, Z_DEFLATED, -windowBits, memoryLevel, Z_RLE) == Z_OK;
    return worker.ready;
}

void endStreams(std::vector<Worker>& workers) {
    for (Worker& worker : workers) {
        if (worker.ready) deflateEnd(&worker.stream);
        worker.ready = false;
    }
}

void encodeBand(const Surface& surface, Band& band, Worker& worker) {
    z_stream& stream = worker.stream;
    if (deflateReset(&stream) != Z_OK) return;
    stream.next_out = band.output;
    stream.avail_out = static_cast<uInt>(band.capacity);
    const std::size_t rowBytes = surface.rowBytes();
    uLong adler = 1;
    for (int row = 0; row < band.rowCount; row += rowsFilteredAtOnce) {
        const int count = std::min(rowsFilteredAtOnce, band.rowCount - row);
        for (int index = 0; index < count; ++index) {
            filterRow(surface.data + static_cast<std::size_t>(band.firstRow + row + index) * surface.stride, surface.width,
                      worker.rows + static_cast<std::size_t>(index) * rowBytes);
        }
        const auto filteredSize = static_cast<uInt>(rowBytes * static_cast<std::size_t>(count));
        adler = adler32(adler, worker.rows, filteredSize);
        stream.next_in = worker.rows;
        stream.avail_in = filteredSize;
        // The output part is sized by deflateBound, so running out of it means zlib failed.
        if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0) return;
    }
    const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = band.last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_out != 0);
    band.size = band.capacity - stream.avail_out;
    band.adler = adler;
    band.crc = crc32(0, band.output, static_cast<uInt>(band.size));
}

// Takes bands in order until none is left; the bands differ much in how hard they compress
// (busy artwork against plain panels), so several bands a worker keep the threads evenly busy.
void encodeBands(const Surface& surface, std::vector<Band>& bands, std::atomic<std::size_t>& next, Worker& worker) {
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

    // Bands as large as deflate's window takes whole, one a worker at a time; a frame of one
    // band is encoded on this thread alone. Starting a thread costs a sizeable part of a band.
    const std::size_t rowBytes = surface.rowBytes();
    const int rowsPerBand = std::max(1, static_cast<int>(bandBytesAtMost / rowBytes));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    const int workerCount = std::clamp(std::min(platform::availableProcessors(), bandCount), 1, workersAtMost);

    // Every buffer the encoding uses is set aside here, in this thread, and given back only once
    // the workers are joined: freeing memory while they run would interrupt them all to flush
    // their address translations. Nothing is cleared: each byte is written before it is read,
    // and pages never written (the chain table Z_RLE never uses) are never touched at all.
    const std::size_t rowsBytes = roundUp(rowBytes * rowsFilteredAtOnce, cacheLine);
    const std::size_t workerBytes = roundUp(rowsBytes + deflateMemory(), pageSize);
    auto workerBlock = std::make_unique_for_overwrite<std::uint8_t[]>(workerBytes * static_cast<std::size_t>(workerCount) + pageSize);
    auto* workerBase = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(workerBlock.get()), pageSize));
    std::vector<Worker> workers(static_cast<std::size_t>(workerCount));
    for (std::size_t index = 0; index < workers.size(); ++index) {
        Worker& worker = workers[index];
        std::uint8_t* base = workerBase + workerBytes * index;  // a worker's pages are its own
        worker.rows = base;
        worker.arena = {base + rowsBytes, base + rowsBytes, base + workerBytes};
        worker.stream.zalloc = arenaAllocate;
        worker.stream.zfree = arenaFree;
        worker.stream.opaque = &worker.arena;
    }
    struct EndStreamsOnReturn {
        std::vector<Worker>& workers;
        ~EndStreamsOnReturn() { endStreams(workers); }
    } endStreamsOnReturn{workers};
    // The first worker starts here (its stream gives the bands' bounds); the others where they run.
    if (!startWorker(workers.front())) return std::nullopt;

    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    std::size_t outputBytes = 0;
    for (int index = 0; index < bandCount; ++index) {
        Band& band = bands[static_cast<std::size_t>(index)];
        band.firstRow = index * rowsPerBand;
        band.rowCount = std::min(rowsPerBand, height - band.firstRow);
        band.last = index == bandCount - 1;
        // Room for the sync flush on top of zlib's bound; only the pages written are ever mapped.
        const auto filteredBytes = static_cast<uLong>(rowBytes * static_cast<std::size_t>(band.rowCount));
        band.capacity = roundUp(deflateBound(&workers.front().stream, filteredBytes) + 64, cacheLine);
        outputBytes += band.capacity;
    }
    auto outputBlock = std::make_unique_for_overwrite<std::uint8_t[]>(outputBytes);
    for (std::size_t index = 0, at = 0; index < bands.size(); at += bands[index].capacity, ++index) {
        bands[index].output = outputBlock.get() + at;
    }

    // The workers are the process's concurrent queue's; one whose turn comes when every band is
    // taken (the queue busy elsewhere) starts no deflate state at all.
    std::atomic<std::size_t> next{0};
    platform::concurrentPerform(workers.size(), [&](std::size_t index) {
        Worker& worker = workers[index];
        if (index > 0 && (next.load() >= bands.size() || !startWorker(worker))) return;
        encodeBands(surface, bands, next, worker);
    });
    // The workers' memory goes back before the file is put together, so that it does not add to
    // the file's copy at the peak.
    endStreams(workers);
    workerBlock.reset();

    std::size_t compressedSize = 0;
    for (const Band& band : bands) {
        if (!band.ok) return std::nullopt;
        compressedSize += band.size;
    }
    // The zlib stream: header (deflate, 32 KiB window, fastest), the bands, the Adler-32 of
    // every filtered row; the chunk's CRC is put together from the bands' own.
    const std::array<std::uint8_t, 2> zlibHeader{0x78, 0x01};
    const std::size_t idatSize = zlibHeader.size() + compressedSize + 4;
    if (idatSize > 0x7fffffff) return std::nullopt;  // more than a chunk may hold
    uLong adler = 1;
    for (const Band& band : bands) {
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(rowBytes * static_cast<std::size_t>(band.rowCount)));
    }
    const std::array<std::uint8_t, 4> adlerBytes = bigEndian(static_cast<std::uint32_t>(adler));

    constexpr std::size_t signatureBytes = 8, chunkFrameBytes = 12, headerBytes = 13;
    platform::Bytes png;
    png.reserve(signatureBytes + 3 * chunkFrameBytes + headerBytes + idatSize);
    png.insert(png.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    std::array<std::uint8_t, headerBytes> header{};
    const std::array<std::uint8_t, 4> widthBytes = bigEndian(static_cast<std::uint32_t>(surface.width));
    const std::array<std::uint8_t, 4> heightBytes = bigEndian(static_cast<std::uint32_t>(height));
    std::copy(widthBytes.begin(), widthBytes.end(), header.begin());
    std::copy(heightBytes.begin(), heightBytes.end(), header.begin() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    appendChunk(png, "IHDR", header.data(), header.size());

    appendWord(png, static_cast<std::uint32_t>(idatSize));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    png.insert(png.end(), zlibHeader.begin(), zlibHeader.end());
    uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
    for (const Band& band : bands) {
        png.insert(png.end(), band.output, band.output + band.size);
        crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.size));
    }
    png.insert(png.end(), adlerBytes.begin(), adlerBytes.end());
    crc = crc32(crc, adlerBytes.data(), static_cast<uInt>(adlerBytes.size()));
    appendWord(png, static_cast<std::uint32_t>(crc));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

bool writePNG(const RenderedFrame& frame, const std::string& path) {
    std::optional<platform::Bytes> png = encodePNG(frame);
    return png && platform::writeFileAtomically(path, *png, platform::Durability::notDurable,
                                                platform::NewFileMode::readableByAll);
}

}  // namespace orvel::ui
