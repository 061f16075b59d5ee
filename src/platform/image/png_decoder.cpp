// PNG through libspng, with its image and chunk limits set before the header is read.
#include <cstring>
#include <memory>
#include <optional>
#include <new>
#include <vector>

#include <spng.h>

#include "platform/image/image_decoders.h"
#include "platform/image/image_resample.h"
#include "platform/image/image_stream.h"
#include "platform/image/png_row_reader.h"

namespace orvel::platform::image_decoding {
namespace {

// Ancillary chunks (text, ICC profiles, EXIF) are kept in memory by the decoder; we use none of them.
constexpr std::size_t maximumPngChunkSize = 4 * 1024 * 1024;
constexpr std::size_t maximumPngChunkCache = 8 * 1024 * 1024;
// Interlaced images reduced while decoding are put together whole first: this many pixels at most.
constexpr std::int64_t maximumInterlacedPngPixels = maximumImagePixels / 4;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using PngContext = std::unique_ptr<spng_ctx, ContextDeleter>;

// A decoder with its limits set, or nothing.
PngContext newPngContext() {
    // Chunk CRCs, which cover the compressed bytes, still catch a damaged file; the zlib stream's
    // Adler-32 would cover the inflated rows, several times as many bytes (a tenth of the decode
    // of a large 16-bit image), and says nothing more about whether the picture can be shown.
    PngContext context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!context) return nullptr;
    if (spng_set_image_limits(context.get(), maximumImageSide, maximumImageSide) != 0 ||
        spng_set_chunk_limits(context.get(), maximumPngChunkSize, maximumPngChunkCache) != 0) {
        return nullptr;
    }
    return context;
}

// The context once its header was read and is within the limits, or nothing.
PngContext withHeader(PngContext context, spng_ihdr& header) {
    if (spng_get_ihdr(context.get(), &header) != 0) return nullptr;
    if (!isWithinImageLimits({static_cast<int>(header.width), static_cast<int>(header.height)})) return nullptr;
    return context;
}

// A decoder over `bytes` whose header was read and is within the limits, or nothing.
PngContext openPng(std::span<const std::uint8_t> bytes, spng_ihdr& header) {
    PngContext context = newPngContext();
    if (!context || spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0) return nullptr;
    return withHeader(std::move(context), header);
}

// libspng's reads from a stream. The last eight bytes it took are kept: once it has read the
// chunks before the image data, they are the first IDAT chunk's length and type, and the stream
// stands at that chunk's data.
struct PngStreamSource {
    ImageStream* stream = nullptr;
    std::uint8_t lastBytes[8] = {};
};

int readPngStream(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& source = *static_cast<PngStreamSource*>(user);
    auto* bytes = static_cast<std::uint8_t*>(destination);
    if (!source.stream->read({bytes, length})) return SPNG_IO_EOF;
    if (length >= sizeof source.lastBytes) {
        std::memcpy(source.lastBytes, bytes + length - sizeof source.lastBytes, sizeof source.lastBytes);
    } else {
        std::memmove(source.lastBytes, source.lastBytes + length, sizeof source.lastBytes - length);
        std::memcpy(source.lastBytes + sizeof source.lastBytes - length, bytes, length);
    }
    return 0;
}

PngContext openPngStream(PngStreamSource& source, spng_ihdr& header) {
    PngContext context = newPngContext();
    if (!context || spng_set_png_stream(context.get(), readPngStream, &source) != 0) return nullptr;
    return withHeader(std::move(context), header);
}

}  // namespace

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes) {
    spng_ihdr header{};
    if (!openPng(bytes, header)) return std::nullopt;
    return ImageSize{static_cast<int>(header.width), static_cast<int>(header.height)};
}

namespace {

std::optional<DecodedImage> decodeWhole(spng_ctx* png, ImageSize size) {
    std::size_t decodedSize = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &decodedSize) != 0) return std::nullopt;
    std::optional<DecodedImage> image = allocateImage(size);
    if (!image || image->pixels.size() != decodedSize) return std::nullopt;
    if (spng_decode_image(png, image->pixels.data(), image->pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        return std::nullopt;
    }
    premultiplyRgba(image->pixels);
    return image;
}

// How the rows of a reduced decode are read. Common 8- and 16-bit types come from PngRowReader
// and are widened to RGBA here, keeping the high byte of 16-bit samples (which is what libspng's
// own conversion gives too, at several times the cost); palettes, low bit depths and tRNS
// transparency go through libspng's RGBA8 conversion.
struct RowFormat {
    int format = SPNG_FMT_RGBA8;
    int channels = 4;  // samples a pixel in a raw row
    int sampleBytes = 1;
    bool alpha = true;
};

RowFormat rowFormatOf(spng_ctx* png, const spng_ihdr& header) {
    spng_trns transparency{};
    const bool hasTransparency = spng_get_trns(png, &transparency) == 0;
    if (hasTransparency || (header.bit_depth != 8 && header.bit_depth != 16)) return {};
    const int sampleBytes = header.bit_depth / 8;
    switch (header.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE: return {SPNG_FMT_RAW, 1, sampleBytes, false};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return {SPNG_FMT_RAW, 2, sampleBytes, true};
        case SPNG_COLOR_TYPE_TRUECOLOR: return {SPNG_FMT_RAW, 3, sampleBytes, false};
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return {SPNG_FMT_RAW, 4, sampleBytes, true};
        default: return {};
    }
}

// One row of 8-bit samples (PngRowReader's) to premultiplied RGBA8.
void widenRow(const RowFormat& format, const std::uint8_t* samples, std::uint8_t* rgba, std::size_t width) {
    const auto channels = static_cast<std::size_t>(format.channels);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = samples + x * channels;
        std::uint8_t* out = rgba + x * 4;
        if (channels <= 2) {
            out[0] = out[1] = out[2] = pixel[0];
            out[3] = format.alpha ? pixel[1] : 255;
        } else {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            out[3] = format.alpha ? pixel[3] : 255;
        }
    }
    if (format.alpha) premultiplyRgba({rgba, width * 4});
}

// Row by row into the reduction: one row of the full width is all that is held besides the
// result, so a header that claims a large image costs nothing until its rows decode.
// `openRows` starts the PngRowReader for the raw formats.
template <typename OpenRows>
std::optional<DecodedImage> decodeReduced(spng_ctx* png, const spng_ihdr& header, ImageSize size, ImageSize reducedSize,
                                          const OpenRows& openRows) {
    std::optional<DecodedImage> image = allocateImage(reducedSize);
    if (!image) return std::nullopt;
    const RowFormat format = rowFormatOf(png, header);
    const auto width = static_cast<std::size_t>(size.width);
    std::vector<std::uint8_t> row;
    try {
        row.resize(width * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    RowReducer reducer(size, *image);
    if (format.format == SPNG_FMT_RAW) {
        std::optional<PngRowReader> rows;
        openRows(rows, width, format);
        while (reducer.remainingRows() > 0) {
            const std::uint8_t* samples = rows->nextRow();
            if (!samples) return std::nullopt;
            widenRow(format, samples, row.data(), width);
            reducer.addRow(row.data());
        }
        if (!rows->finish()) return std::nullopt;
        return image;
    }
    if (spng_decode_image(png, nullptr, 0, format.format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) return std::nullopt;
    while (reducer.remainingRows() > 0) {
        const int status = spng_decode_row(png, row.data(), row.size());
        if (status != 0 && status != SPNG_EOI) return std::nullopt;
        premultiplyRgba(row);
        reducer.addRow(row.data());
        if (status == SPNG_EOI) break;
    }
    if (reducer.remainingRows() > 0) return std::nullopt;
    return image;
}

// What both the bytes and the stream decode do once the header is read.
template <typename OpenRows>
std::optional<DecodedImage> decodeOpened(spng_ctx* png, const spng_ihdr& header, int longestSide, const OpenRows& openRows) {
    const ImageSize size{static_cast<int>(header.width), static_cast<int>(header.height)};
    const ImageSize reducedSize = boundedSize(size, longestSide);
    if (reducedSize == size) return decodeWhole(png, size);
    // An interlaced image's rows come pass by pass, each pass a sparse subset of the picture, so
    // only a whole decode puts them together; that is allowed up to a quarter of the pixel limit.
    if (header.interlace_method != SPNG_INTERLACE_NONE) {
        if (static_cast<std::int64_t>(size.width) * size.height > maximumInterlacedPngPixels) return std::nullopt;
        std::optional<DecodedImage> whole = decodeWhole(png, size);
        if (!whole) return std::nullopt;
        std::optional<DecodedImage> image = allocateImage(reducedSize);
        if (!image) return std::nullopt;
        RowReducer reducer(size, *image);
        for (int y = 0; y < size.height; ++y) reducer.addRow(whole->pixels.data() + static_cast<std::size_t>(y) * whole->stride);
        return image;
    }
    return decodeReduced(png, header, size, reducedSize, openRows);
}

}  // namespace

std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes, int longestSide) {
    spng_ihdr header{};
    PngContext context = openPng(bytes, header);
    if (!context) return std::nullopt;
    return decodeOpened(context.get(), header, longestSide, [&](std::optional<PngRowReader>& rows, std::size_t width, const RowFormat& format) {
        rows.emplace(bytes, width, format.channels, format.sampleBytes * 8);
    });
}

std::optional<DecodedImage> decodePng(ImageStream& stream, int longestSide) {
    PngStreamSource source{&stream};
    spng_ihdr header{};
    PngContext context = openPngStream(source, header);
    if (!context) return std::nullopt;
    return decodeOpened(context.get(), header, longestSide, [&](std::optional<PngRowReader>& rows, std::size_t width, const RowFormat& format) {
        // libspng has read up to the first IDAT chunk's header and no further.
        rows.emplace(stream, std::span<const std::uint8_t, 8>(source.lastBytes), width, format.channels, format.sampleBytes * 8);
    });
}

}  // namespace orvel::platform::image_decoding
