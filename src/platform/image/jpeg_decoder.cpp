// JPEG through libjpeg-turbo's libjpeg interface. Errors come back through our error manager
// with longjmp (never the library's default exit); warnings about corrupt data are ignored,
// as the library then still produces a full image.
#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // WARNMS and the end-of-file warning

#include "platform/image/image_decoders.h"
#include "platform/image/image_resample.h"
#include "platform/image/image_stream.h"

namespace orvel::platform::image_decoding {
namespace {

// Each scan of a progressive file is a pass over the coefficients of the whole image, whatever
// size it is decoded at, so its cost is its scans times its pixels. Encoders write about ten
// scans (libjpeg's and jpegtran's scripts: ten for colour, six for grey; optimised ones a few
// more), so this lets the largest image have twelve and a 1000 × 1000 one 480: files beyond it
// are refused before their first scan is decoded. Counted from the markers, which costs one
// walk over the bytes.
constexpr std::int64_t maximumJpegScanPixels = maximumImagePixels * 12;
// A progressive file is decoded scan after scan into coefficient buffers of the whole image at
// full size, whatever size it is decoded at: 128 bytes an 8 × 8 block of each component, so
// 3 bytes a pixel at 4:2:0 and 6 at 4:4:4. Files whose buffers exceed this are refused before
// any is allocated, so that a picture costs what is drawn plus at most this much: shown up to
// 16.8 megapixels at 4:2:0 (4096 × 4096) and 8.4 at 4:4:4 (2896 × 2896). A baseline file of
// any size needs no such buffer.
constexpr std::size_t maximumJpegCoefficientBytes = 48u << 20;
// libjpeg's own working memory besides: a bound it enforces itself, above what the checks here let through.
constexpr long maximumJpegWorkingMemory = static_cast<long>(maximumJpegCoefficientBytes) + (16L << 20);
// Rows read from libjpeg at a time when the image is reduced as it is read.
constexpr int reducedReadRows = 16;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void leaveThroughJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

// The scans counted beforehand are all libjpeg may read: a file it finds more in is refused.
struct JpegProgress {
    jpeg_progress_mgr base;
    int scans = 0;
};

void limitScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const int scans = reinterpret_cast<JpegProgress*>(info->progress)->scans;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > scans) leaveThroughJump(info);
}

// libjpeg's input from a stream, a buffer at a time. At the end of the stream it does what
// libjpeg's memory source does at the end of the bytes (a warning, then an end-of-image marker),
// so that a file decodes the same whichever way it comes.
struct JpegStreamSource {
    jpeg_source_mgr base;
    ImageStream* stream;
};

void startStreamSource(j_decompress_ptr) {}
void endStreamSource(j_decompress_ptr) {}

boolean fillFromStream(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
    const std::span<const std::uint8_t> piece = source->stream->take(ImageStream::bufferSize);
    if (piece.empty()) {
        static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        source->base.next_input_byte = endOfImage;
        source->base.bytes_in_buffer = sizeof endOfImage;
        return TRUE;
    }
    source->base.next_input_byte = piece.data();
    source->base.bytes_in_buffer = piece.size();
    return TRUE;
}

void skipInStream(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        fillFromStream(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void useStreamSource(j_decompress_ptr info, JpegStreamSource& source, ImageStream& stream) {
    source.base.init_source = startStreamSource;
    source.base.fill_input_buffer = fillFromStream;
    source.base.skip_input_data = skipInStream;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = endStreamSource;
    source.base.next_input_byte = nullptr;
    source.base.bytes_in_buffer = 0;
    source.stream = &stream;
    info->src = &source.base;
}

// What the decode needs from outside the setjmp frame: no object with a destructor lives there.
struct JpegJob {
    std::span<const std::uint8_t> bytes;
    ImageStream* stream = nullptr;  // read instead of `bytes` when set
    int longestSide = 0;  // 0: full size
    int scans = 0;
    PixelLayout layout = PixelLayout::rgbaPremultiplied;
    ImageSize size;
    std::optional<DecodedImage> image;
    std::vector<JSAMPROW> rows;  // at full size
    // When reduced: the strip libjpeg writes into (every byte written before it is read, so
    // never cleared) and a pointer to each of its rows.
    std::unique_ptr<std::uint8_t[]> strip;
    std::array<JSAMPROW, reducedReadRows> stripRows{};
};

// The output image and a pointer to each of its rows, so that libjpeg writes whole bands at once.
bool prepareOutput(JpegJob& job, ImageSize size) {
    job.image = allocateImage(size);
    if (!job.image) return false;
    try {
        job.rows.resize(static_cast<std::size_t>(size.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t row = 0; row < job.rows.size(); ++row) job.rows[row] = job.image->pixels.data() + row * job.image->stride;
    return true;
}

// The reduced image and a strip of rows that libjpeg writes into before they are reduced.
bool prepareReducedOutput(JpegJob& job, ImageSize output) {
    job.image = allocateImage(boundedSize(job.size, job.longestSide));
    if (!job.image) return false;
    try {
        job.strip = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(output.width) * 4 * reducedReadRows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t row = 0; row < job.stripRows.size(); ++row) {
        job.stripRows[row] = job.strip.get() + row * static_cast<std::size_t>(output.width) * 4;
    }
    return true;
}

// The number of scans (start-of-scan markers) in the file, found by walking its segments and
// skipping each scan's entropy-coded data, in which a marker byte is always followed by a zero
// or a restart marker. Segments (an EXIF preview's own markers among them) are skipped whole.
int countJpegScans(std::span<const std::uint8_t> bytes) {
    int scans = 0;
    std::size_t position = 2;  // after SOI
    while (position + 1 < bytes.size()) {
        if (bytes[position] != 0xFF) {
            // Entropy-coded data, up to the next marker byte: memchr looks at many bytes a step.
            const void* next = std::memchr(bytes.data() + position, 0xFF, bytes.size() - position);
            if (!next) break;
            position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes.data());
            continue;
        }
        const std::uint8_t marker = bytes[position + 1];
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            position += marker == 0xFF ? 1 : 2;  // stuffed byte, fill byte, restart marker
            continue;
        }
        if (marker == 0xD9) break;  // image end
        if (position + 4 > bytes.size()) break;
        const std::size_t length = (static_cast<std::size_t>(bytes[position + 2]) << 8) | bytes[position + 3];
        if (marker == 0xDA) ++scans;
        position += 2 + std::max<std::size_t>(length, 2);
    }
    return scans;
}

// CMYK and RGBA both take four bytes a pixel, so the conversion runs in place.
void convertCmykToRgba(std::span<std::uint8_t> pixels, bool inverted) {
    for (std::size_t offset = 0; offset + 3 < pixels.size(); offset += 4) {
        std::uint8_t* pixel = pixels.data() + offset;
        // Adobe writes CMYK inverted (0 is full ink); others store it plain.
        const unsigned c = inverted ? pixel[0] : 255u - pixel[0];
        const unsigned m = inverted ? pixel[1] : 255u - pixel[1];
        const unsigned y = inverted ? pixel[2] : 255u - pixel[2];
        const unsigned k = inverted ? pixel[3] : 255u - pixel[3];
        pixel[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        pixel[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixel[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        pixel[3] = 255;
    }
}

// The whole-image coefficient buffers a multi-scan decode allocates, as libjpeg sizes them
// (each component's blocks rounded up to whole MCUs). Valid once the header is read.
std::size_t progressiveCoefficientBytes(const jpeg_decompress_struct& info) {
    std::size_t bytes = 0;
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        const auto roundUp = [](std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; };
        const std::size_t columns = roundUp(component.width_in_blocks, static_cast<std::size_t>(std::max(component.h_samp_factor, 1)));
        const std::size_t rows = roundUp(component.height_in_blocks, static_cast<std::size_t>(std::max(component.v_samp_factor, 1)));
        bytes += columns * rows * sizeof(JBLOCK);
    }
    return bytes;
}

bool runJpegJob(JpegJob& job) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    JpegProgress progress;
    JpegStreamSource streamSource;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveThroughJump;
    errors.base.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = maximumJpegWorkingMemory;
    if (job.stream) {
        useStreamSource(&info, streamSource, *job.stream);
    } else {
        jpeg_mem_src(&info, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
    }
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    job.size = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    if (!isWithinImageLimits(job.size)) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        info.out_color_space = JCS_CMYK;
    } else if (info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_YCbCr ||
               info.jpeg_color_space == JCS_RGB) {
        // Opaque pixels are their own premultiplied form, so either layout comes straight out.
        info.out_color_space = job.layout == PixelLayout::rgbaPremultiplied ? JCS_EXT_RGBA
                               : std::endian::native == std::endian::little ? JCS_EXT_BGRA
                                                                            : JCS_EXT_ARGB;
    } else {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // A progressive file, or a sequential one whose components come in separate scans, is read
    // whole into coefficient buffers; a file of one interleaved scan streams through.
    if (info.progressive_mode || info.comps_in_scan < info.num_components) {
        // A stream's scans cannot be counted ahead: it may have as many as the budget allows,
        // and the file is refused as the first scan past them starts.
        const std::int64_t pixels = static_cast<std::int64_t>(job.size.width) * job.size.height;
        job.scans = job.stream ? static_cast<int>(maximumJpegScanPixels / pixels) : countJpegScans(job.bytes);
        if (static_cast<std::int64_t>(job.scans) * job.size.width * job.size.height > maximumJpegScanPixels ||
            progressiveCoefficientBytes(info) > maximumJpegCoefficientBytes) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        progress.base.progress_monitor = limitScans;
        progress.scans = job.scans;
        info.progress = &progress.base;
    }
    info.scale_denom = 8;
    info.scale_num = 8;
    if (job.longestSide > 0) {
        // The smallest DCT scaling that still gives at least the final size in both directions,
        // of those libjpeg-turbo has vector code for (8/8, 4/8, 2/8) and 1/8 (the DC term alone):
        // its other scalings are plain C, slower than decoding more and reducing the difference.
        const ImageSize wanted = boundedSize(job.size, job.longestSide);
        for (unsigned numerator : {1u, 2u, 4u, 8u}) {
            info.scale_num = numerator;
            jpeg_calc_output_dimensions(&info);
            if (static_cast<int>(info.output_width) >= wanted.width && static_cast<int>(info.output_height) >= wanted.height) break;
        }
        // Colour comes out as RGBA whatever the layout asked for; the caller reorders the (small) result.
        if (!cmyk) info.out_color_space = JCS_EXT_RGBA;
    }
    jpeg_start_decompress(&info);
    const ImageSize output{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
    if (job.longestSide > 0) {
        if (!prepareReducedOutput(job, output)) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        RowReducer reducer(output, *job.image);
        const auto stripRows = static_cast<JDIMENSION>(job.stripRows.size());
        while (info.output_scanline < info.output_height) {
            // libjpeg hands out one band of blocks a call (a row or two when scaled down), so the
            // strip is filled over several calls: the reducer works best on several rows at once.
            JDIMENSION filled = 0;
            while (filled < stripRows && info.output_scanline < info.output_height) {
                const JDIMENSION read = jpeg_read_scanlines(&info, job.stripRows.data() + filled, stripRows - filled);
                if (read == 0) break;
                filled += read;
            }
            if (filled == 0) break;
            if (cmyk) {
                for (JDIMENSION row = 0; row < filled; ++row) {
                    convertCmykToRgba({job.stripRows[row], static_cast<std::size_t>(output.width) * 4}, info.saw_Adobe_marker);
                }
            }
            reducer.addRows(job.stripRows.data(), filled);
        }
    } else {
        if (!prepareOutput(job, output)) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        while (info.output_scanline < info.output_height) {
            if (jpeg_read_scanlines(&info, job.rows.data() + info.output_scanline, info.output_height - info.output_scanline) == 0) break;
        }
        if (cmyk) {
            convertCmykToRgba(job.image->pixels, info.saw_Adobe_marker);
        } else {
            job.image->layout = job.layout;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// The frame header's size, found by walking the marker segments up to the first SOFn; cheaper than
// setting up libjpeg twice, which decodeJpeg does anyway (and it checks the header again then).
std::optional<ImageSize> readJpegSize(std::span<const std::uint8_t> bytes) {
    std::size_t position = 2;  // after SOI
    while (position + 4 <= bytes.size()) {
        if (bytes[position] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[position + 1];
        if (marker == 0xFF) {  // fill byte
            ++position;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // segments without a length
            position += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image end or scan before any frame header
        const std::size_t length = (static_cast<std::size_t>(bytes[position + 2]) << 8) | bytes[position + 3];
        if (length < 2 || position + 2 + length > bytes.size()) return std::nullopt;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 8) return std::nullopt;
            const std::uint8_t* header = bytes.data() + position + 4;  // precision, height, width
            return ImageSize{(header[3] << 8) | header[4], (header[1] << 8) | header[2]};
        }
        position += 2 + length;
    }
    return std::nullopt;
}

std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, int longestSide, PixelLayout layout) {
    JpegJob job;
    job.bytes = bytes;
    job.longestSide = longestSide;
    job.layout = layout;
    if (!runJpegJob(job)) return std::nullopt;
    return std::move(job.image);
}

std::optional<DecodedImage> decodeJpeg(ImageStream& stream, int longestSide, PixelLayout layout) {
    JpegJob job;
    job.stream = &stream;
    job.longestSide = longestSide;
    job.layout = layout;
    if (!runJpegJob(job)) return std::nullopt;
    return std::move(job.image);
}

}  // namespace orvel::platform::image_decoding
