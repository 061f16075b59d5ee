// The PNG encoder's compression step on real frames, on one thread: our run-length deflate
// against ISA-L's deflate (levels 0 to 3), each band of rows filtered, checksummed and compressed
// as the encoder does, plus the whole encodePNG. The frames are the PNG files in the folder named
// by ORVEL_PNG_FRAMES; bench/png_deflate_measure.py renders the four families into one and runs
// this pinned, its cases interleaved. The counter "fileBytes" is the PNG's size.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/png_checksums.h"
#include "ui/png_encoding.h"
#include "ui/png_rows.h"
#include "ui/render.h"
#include "ui/render_state.h"
#include "ui/run_length_deflate.h"

namespace {

using namespace orvel::ui;

// Holds a bare cairo pointer: copying a Frame takes no new reference. The list in `registered` is
// static, so the surfaces outlive the benchmarks that were handed them.
struct Frame {
    std::string name;
    cairo_surface_t* surface = nullptr;
};

std::vector<Frame> loadFrames() {
    std::vector<Frame> frames;
    // With the variable unset the list is empty, and so no benchmark gets registered.
    const char* folder = std::getenv("ORVEL_PNG_FRAMES");
    if (!folder) return frames;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") paths.push_back(entry.path());
    }
    // A directory is iterated in no specified order; sorting keeps the benchmarks in the same
    // order from run to run.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
        // Cairo returns a surface object even when loading fails, never null, so the status
        // decides; the error surface may be destroyed like any other. The file is then skipped.
        if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(loaded);
            continue;
        }
        frames.push_back({path.stem().string(), loaded});
    }
    return frames;
}

// The order matters: encode gets ISA-L's level by subtracting 1 from the value, so isal0 (1) gives
// level 0 and isal3 (4) gives level 3.
enum class Compressor { runLength, isal0, isal1, isal2, isal3 };

// 63 bytes in all, counted once per image: the size assumes a single IDAT chunk however many bands
// there are.
constexpr std::size_t pngFrameBytes = 8 + 25 + 12 + 2 + 4 + 12;  // signature, IHDR, IDAT's frame, zlib, IEND

// Every band of `surface` filtered, checksummed and compressed on this thread; the PNG's size.
struct BandEncoder {
    std::size_t bandBytes;
    Compressor compressor;
    // Scratch space kept between calls: after the first encode of a surface, the resizes to the
    // same sizes allocate nothing.
    std::vector<std::uint8_t> straight, rows, output, levelBuffer;
    std::vector<std::uint16_t> symbols;

    std::size_t encode(cairo_surface_t* surface) {
        const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
        const std::uint8_t* data = cairo_image_surface_get_data(surface);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 + 1;
        // Whole rows only, and at least one even when a row is longer than the band. At width 728
        // a row is 728 × 4 + 1 = 2913 bytes (the filter byte leads it), so 64 KiB holds 22 rows; a
        // height of 764 then makes 35 bands, the last of 16 rows.
        const int rowsPerBand = std::max(1, static_cast<int>(bandBytes / rowBytes));
        const std::size_t capacity = runLengthDeflateBound(rowBytes * static_cast<std::size_t>(rowsPerBand)) + 1024;
        straight.resize(rowBytes);
        rows.resize(rowBytes * static_cast<std::size_t>(rowsPerBand));
        symbols.resize(rows.size());
        output.resize(capacity);
        levelBuffer.resize(ISAL_DEF_LVL3_LARGE);
        std::size_t total = pngFrameBytes;
        // Adler-32 starts at 1 and runs on from band to band, as zlib's checksum covers the whole
        // uncompressed stream.
        unsigned long adler = 1;
        for (int first = 0; first < height; first += rowsPerBand) {
            const int count = std::min(rowsPerBand, height - first);
            const bool last = first + count == height;
            for (int row = 0; row < count; ++row) {
                filterRow(data + static_cast<std::size_t>(first + row) * stride, width, straight.data(),
                          rows.data() + static_cast<std::size_t>(row) * rowBytes);
            }
            const std::size_t size = rowBytes * static_cast<std::size_t>(count);
            adler = adler32Of(adler, rows.data(), size);
            std::size_t written = 0;
            if (compressor == Compressor::runLength) {
                // Only the last band closes the deflate stream; the others end in a sync flush on
                // a byte boundary, so that the outputs can be joined in order.
                written = runLengthDeflate(rows.data(), size, last ? DeflateEnd::finalBlock : DeflateEnd::syncFlush, output.data(),
                                           symbols.data());
            } else {
                // A fresh stateless stream for each band, so no match reaches back into the band
                // before.
                isal_zstream stream;
                isal_deflate_stateless_init(&stream);
                stream.level = static_cast<std::uint32_t>(static_cast<int>(compressor) - 1);
                stream.level_buf = levelBuffer.data();
                stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
                stream.flush = last ? NO_FLUSH : FULL_FLUSH;
                stream.end_of_stream = last ? 1 : 0;
                stream.next_in = rows.data();
                stream.avail_in = static_cast<std::uint32_t>(size);
                stream.next_out = output.data();
                stream.avail_out = static_cast<std::uint32_t>(output.size());
                // Running out of output space also ends here, so a failed compression never yields
                // a time.
                if (isal_deflate_stateless(&stream) != COMP_OK) std::abort();
                written = stream.total_out;
            }
            // The checksum covers the compressed bytes, starting anew for each band; its value is
            // dropped, and DoNotOptimize keeps the work from being removed.
            benchmark::DoNotOptimize(crc32Of(0, output.data(), written));
            total += written;
        }
        benchmark::DoNotOptimize(adler);
        return total;
    }
};

void BM_Bands(benchmark::State& state, cairo_surface_t* surface, Compressor compressor, std::size_t bandBytes) {
    // Made once outside the loop, so only the first iteration pays for growing the buffers.
    BandEncoder encoder{bandBytes, compressor, {}, {}, {}, {}, {}};
    std::size_t bytes = 0;
    for (auto _ : state) bytes = encoder.encode(surface);
    state.counters["fileBytes"] = static_cast<double>(bytes);
}

void BM_EncodePNG(benchmark::State& state, cairo_surface_t* surface) {
    RenderedFrame frame;
    // Takes a reference for the frame, beside the one the list holds.
    frame.state().surface = cairo_surface_reference(surface);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = encodePNG(frame)->size();
    state.counters["fileBytes"] = static_cast<double>(bytes);
}

// Initialised before main runs, so the benchmarks are already registered when the library looks
// for them. The names depend on the files found, which is why the static BENCHMARK macro is not
// used.
const bool registered = [] {
    static const std::vector<Frame> frames = loadFrames();
    const std::pair<const char*, Compressor> compressors[] = {
        {"runLength", Compressor::runLength}, {"isal0", Compressor::isal0}, {"isal1", Compressor::isal1},
        {"isal2", Compressor::isal2},         {"isal3", Compressor::isal3},
    };
    for (const Frame& frame : frames) {
        benchmark::RegisterBenchmark(("EncodePNG/" + frame.name).c_str(), BM_EncodePNG, frame.surface)->Unit(benchmark::kMicrosecond);
        // Three band sizes by five compressors make 15 benchmarks per frame, beside the one for
        // the whole encodePNG.
        for (std::size_t bandKiB : {64, 128, 256}) {
            for (const auto& [name, compressor] : compressors) {
                benchmark::RegisterBenchmark(("Bands/" + frame.name + "/" + name + "/" + std::to_string(bandKiB) + "KiB").c_str(), BM_Bands,
                                             frame.surface, compressor, bandKiB * 1024)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
