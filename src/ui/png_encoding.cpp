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
#include "ui/png_checksums.h"
#include "ui/png_rows.h"
#include "ui/render_state.h"
#include "ui/run_length_deflate.h"

namespace orvel::ui {
namespace {

// Bands of filtered rows are compressed one at a time, each with a code of its own. A worker
// holds a band's rows and twice as many bytes of symbols: the workers together hold at most what
// eight of them hold for bands of 64 KiB, small enough for several threads to share a frame.
// With fewer processors the bands are larger, up to 128 KiB, and fewer: building each band's
// code costs some microseconds, 7 % of a large frame's encoding on one processor in bands of
// 64 KiB. The file grows by 0.35 % (one code serves more rows). Bands of 256 KiB save 3 % more
// in a benchmark, but nothing in a render process, where the larger buffers' first use costs
// as much, and grow the file by 0.7 %.
constexpr std::size_t bandBytesAtLeast = 64 * 1024;
constexpr std::size_t bandBytesAtMost = 128 * 1024;
constexpr int workersAtMost = 8;
constexpr std::size_t bandBytesOfAllWorkers = bandBytesAtLeast * workersAtMost;

constexpr std::size_t cacheLine = 64;

constexpr std::size_t pageSize = 4096;

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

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

struct Surface {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    int width = 0;
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4 + 1; }
};

// One band of rows compressed as raw deflate into its own part of the output block. Every band
// but the last ends on a byte boundary with an empty stored block, so the bands joined one after
// the other form one deflate stream.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    bool last = false;
    std::uint8_t* output = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    uLong adler = 1;  // of the filtered rows
    uLong crc = 0;    // of the compressed bytes
};

// A band's filtered rows and the encoder's symbols, kept by a worker for every band it takes.
struct Worker {
    std::uint8_t* straightPixels = nullptr;  // one row's
    std::uint8_t* rows = nullptr;
    std::uint16_t* symbols = nullptr;
};

void encodeBand(const Surface& surface, Band& band, const Worker& worker) {
    const std::size_t rowBytes = surface.rowBytes();
    for (int row = 0; row < band.rowCount; ++row) {
        filterRow(surface.data + static_cast<std::size_t>(band.firstRow + row) * surface.stride, surface.width,
                  worker.straightPixels, worker.rows + static_cast<std::size_t>(row) * rowBytes);
    }
    const std::size_t filteredSize = rowBytes * static_cast<std::size_t>(band.rowCount);
    band.adler = adler32Of(1, worker.rows, filteredSize);
    band.size = runLengthDeflate(worker.rows, filteredSize, band.last ? DeflateEnd::finalBlock : DeflateEnd::syncFlush,
                                 band.output, worker.symbols);
    band.crc = crc32Of(0, band.output, band.size);
}

// Takes bands in order until none is left; the bands differ much in how hard they compress
// (busy artwork against plain panels), so several bands a worker keep the threads evenly busy.
void encodeBands(const Surface& surface, std::vector<Band>& bands, std::atomic<std::size_t>& next, const Worker& worker) {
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

    // A frame of one band is encoded on this thread alone. Starting a thread costs a sizeable
    // part of a band.
    const std::size_t rowBytes = surface.rowBytes();
    const int processors = std::clamp(platform::availableProcessors(), 1, workersAtMost);
    const std::size_t bandBytesWanted =
        std::clamp(bandBytesOfAllWorkers / static_cast<std::size_t>(processors), bandBytesAtLeast, bandBytesAtMost);
    const int rowsPerBand = std::max(1, static_cast<int>(bandBytesWanted / rowBytes));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    const int workerCount = std::min(processors, bandCount);

    // Every buffer the encoding uses is set aside here, in this thread, and given back only once
    // the workers are joined: freeing memory while they run would interrupt them all to flush
    // their address translations. Nothing is cleared: each byte is written before it is read.
    const std::size_t bandBytes = rowBytes * static_cast<std::size_t>(std::min(rowsPerBand, height));
    const std::size_t rowsBytes = roundUp(bandBytes, cacheLine);
    const std::size_t straightBytes = roundUp(rowBytes, cacheLine);
    const std::size_t workerBytes = roundUp(straightBytes + rowsBytes + bandBytes * sizeof(std::uint16_t), pageSize);
    auto workerBlock = std::make_unique_for_overwrite<std::uint8_t[]>(workerBytes * static_cast<std::size_t>(workerCount) + pageSize);
    auto* workerBase = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(workerBlock.get()), pageSize));
    std::vector<Worker> workers(static_cast<std::size_t>(workerCount));
    for (std::size_t index = 0; index < workers.size(); ++index) {
        std::uint8_t* base = workerBase + workerBytes * index;  // a worker's pages are its own
        workers[index].straightPixels = base;
        workers[index].rows = base + straightBytes;
        workers[index].symbols = reinterpret_cast<std::uint16_t*>(base + straightBytes + rowsBytes);
    }

    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    std::size_t outputBytes = 0;
    for (int index = 0; index < bandCount; ++index) {
        Band& band = bands[static_cast<std::size_t>(index)];
        band.firstRow = index * rowsPerBand;
        band.rowCount = std::min(rowsPerBand, height - band.firstRow);
        band.last = index == bandCount - 1;
        // Only the pages written are ever mapped.
        band.capacity = roundUp(runLengthDeflateBound(rowBytes * static_cast<std::size_t>(band.rowCount)), cacheLine);
        outputBytes += band.capacity;
    }
    auto outputBlock = std::make_unique_for_overwrite<std::uint8_t[]>(outputBytes);
    for (std::size_t index = 0, at = 0; index < bands.size(); at += bands[index].capacity, ++index) {
        bands[index].output = outputBlock.get() + at;
    }

    // The workers are the process's concurrent queue's; one whose turn comes when every band is
    // taken (the queue busy elsewhere) finds nothing left to do.
    std::atomic<std::size_t> next{0};
    platform::concurrentPerform(workers.size(), [&](std::size_t index) { encodeBands(surface, bands, next, workers[index]); });
    // The workers' memory goes back before the file is put together, so that it does not add to
    // the file's copy at the peak.
    workerBlock.reset();

    std::size_t compressedSize = 0;
    for (const Band& band : bands) compressedSize += band.size;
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
