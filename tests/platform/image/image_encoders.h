#pragma once
// JPEG, PNG of every sample type, WebP and GIF files for the image tests, written with the
// libraries' own encoders.
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <gif_lib.h>
#include <spng.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include "platform/system/bytes.h"
#include "support/png_writer.h"

namespace orvel::testing {

// Packs four bytes per pixel in the order of `image.pixels`, with no padding between rows, so
// callers pass width * 4 as the stride. Colours are not multiplied by alpha.
inline std::vector<std::uint8_t> straightRgba(const TestImage& image) {
    std::vector<std::uint8_t> bytes;
    for (const TestPixel& pixel : image.pixels) bytes.insert(bytes.end(), {pixel.red, pixel.green, pixel.blue, pixel.alpha});
    return bytes;
}

// Alpha is dropped. `pixelFormat` TJPF_CMYK takes the image's four channels as C, M, Y, K.
inline std::vector<std::uint8_t> encodeJpeg(const TestImage& image, int quality = 95, int subsampling = TJSAMP_444,
                                            int flags = 0, int pixelFormat = TJPF_RGBA) {
    const std::vector<std::uint8_t> rgba = straightRgba(image);
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null `jpeg` and a zero `size` TurboJPEG allocates the output itself. The pitch of
    // width * 4 suits both TJPF_RGBA and TJPF_CMYK, since each takes four bytes per pixel.
    const int status = tjCompress2(compressor, rgba.data(), image.width, image.width * 4, image.height, pixelFormat, &jpeg,
                                   &size, subsampling, quality, flags);
    std::vector<std::uint8_t> bytes;
    // Copied only on success; the buffer belongs to TurboJPEG and has to be given back through
    // tjFree either way.
    if (status == 0) bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    return bytes;
}

// Encodes `samples` with an encoder context set up for a buffer, and frees the context. Empty when
// the encoder fails.
inline std::vector<std::uint8_t> finishPngEncoding(spng_ctx* context, const void* samples, std::size_t size) {
    std::vector<std::uint8_t> png;
    if (spng_encode_image(context, samples, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t length = 0;
        int error = 0;
        if (void* buffer = spng_get_png_buffer(context, &length, &error)) {
            png.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
            std::free(buffer);
        }
    }
    spng_ctx_free(context);
    return png;
}

// A PNG of `colorType` (SPNG_COLOR_TYPE_GRAYSCALE, _GRAYSCALE_ALPHA, _TRUECOLOR or
// _TRUECOLOR_ALPHA) at `bitDepth` 8 or 16, from straight-alpha pixels: grey is the red channel,
// and 16-bit samples are the 8-bit value in the high byte over `lowByte` (host-endian, as the
// encoder takes them). Empty when the encoder fails.
inline std::vector<std::uint8_t> encodePngAs(const TestImage& image, int colorType, int bitDepth, std::uint8_t lowByte = 0) {
    const bool grey = colorType == SPNG_COLOR_TYPE_GRAYSCALE || colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    const bool alpha = colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    std::vector<std::uint8_t> samples;
    const auto put = [&](std::uint8_t value) {
        if (bitDepth == 8) {
            samples.push_back(value);
            return;
        }
        const auto wide = static_cast<std::uint16_t>(value << 8 | lowByte);
        samples.resize(samples.size() + 2);
        std::memcpy(samples.data() + samples.size() - 2, &wide, 2);
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const TestPixel& pixel = image.at(x, y);
            put(pixel.red);
            if (!grey) {
                put(pixel.green);
                put(pixel.blue);
            }
            if (alpha) put(pixel.alpha);
        }
    }
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = static_cast<std::uint8_t>(bitDepth);
    header.color_type = static_cast<std::uint8_t>(colorType);
    spng_set_ihdr(context, &header);
    return finishPngEncoding(context, samples.data(), samples.size());
}

// Visible pixels survive exactly, but the library's default settings may change the colour stored
// under alpha 0, so tests should not expect hidden colours back. When encoding fails the size is 0
// and the result is empty.
inline std::vector<std::uint8_t> encodeWebpLossless(const TestImage& image) {
    const std::vector<std::uint8_t> rgba = straightRgba(image);
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), image.width, image.height, image.width * 4, &output);
    std::vector<std::uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
}

// Where the single frame sits on the GIF screen, and whether its rows are stored in interlaced
// order.
struct GifFrame {
    int left = 0;
    int top = 0;
    bool interlaced = false;
};

// One frame holding `image` at `frame`'s position on a screen of `screenWidth` × `screenHeight`
// (the image's own size when zero). Fully transparent pixels use a transparent colour index.
inline std::vector<std::uint8_t> encodeGif(const TestImage& image, GifFrame frame = {}, int screenWidth = 0, int screenHeight = 0) {
    std::vector<GifColorType> colours{{0, 0, 0}};  // index 0: transparent
    // Maps a packed 0xRRGGBB colour to its place in `colours`, so that each distinct colour takes
    // one palette entry.
    std::map<std::uint32_t, int> indexOf;
    std::vector<GifPixelType> indices;
    for (const TestPixel& pixel : image.pixels) {
        if (pixel.alpha == 0) {
            indices.push_back(0);
            continue;
        }
        // {200, 100, 50} becomes 0xC86432. Alpha is left out of the key: any value other than 0
        // counts as opaque here.
        const std::uint32_t key = (std::uint32_t{pixel.red} << 16) | (std::uint32_t{pixel.green} << 8) | pixel.blue;
        // The candidate index is the next free palette slot, so the first opaque colour gets 1.
        // For a colour seen before, emplace changes nothing and `entry` holds the earlier index.
        // Slot 0 is taken and an index is one byte, so a picture may use at most 255 different
        // opaque colours.
        auto [entry, inserted] = indexOf.emplace(key, static_cast<int>(colours.size()));
        if (inserted) colours.push_back({pixel.red, pixel.green, pixel.blue});
        indices.push_back(static_cast<GifPixelType>(entry->second));
    }
    // GifMakeMapObject below reads 256 entries, and a GIF colour table's size must be a power of
    // two, so the unused slots are filled with black.
    colours.resize(256, GifColorType{0, 0, 0});

    // Output callback for giflib. `UserData` is the vector pointer passed to EGifOpen, and
    // returning the full length tells the library that the write succeeded.
    struct Sink {
        static int write(GifFileType* gif, const GifByteType* data, int length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
            out->insert(out->end(), data, data + length);
            return length;
        }
    };
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Sink::write, &error);
    // The graphics control extension that carries transparency belongs to GIF89a. The version has
    // to be chosen before the screen descriptor, because that call writes the file signature.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, screenWidth > 0 ? screenWidth : image.width, screenHeight > 0 ? screenHeight : image.height, 8, 0, map);
    GraphicsControlBlock control{};
    // Index 0 is declared transparent even when the picture has no transparent pixel; opaque black
    // gets an entry of its own, so it is not affected.
    control.TransparentColor = 0;
    GifByteType extension[4];
    const std::size_t extensionLength = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows it, so it goes before the image
    // descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension);
    EGifPutImageDesc(gif, frame.left, frame.top, image.width, image.height, frame.interlaced, nullptr);
    // Picture rows in the order in which the file stores them. giflib's line writer does not
    // reorder rows, so an interlaced frame needs both the flag above and this order.
    std::vector<int> rows;
    if (frame.interlaced) {
        // The four GIF passes. A height of 11 gives rows 0, 8, then 4, then 2, 6, 10, then 1, 3,
        // 5, 7, 9.
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
            for (int row = start; row < image.height; row += step) rows.push_back(row);
        }
    } else {
        for (int row = 0; row < image.height; ++row) rows.push_back(row);
    }
    for (const int row : rows) EGifPutLine(gif, indices.data() + row * image.width, image.width);
    // Closing writes the trailer through Sink, so `bytes` is complete only after this call. The
    // screen descriptor made its own copy of the colour map, which is why `map` is freed
    // separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

}  // namespace orvel::testing

namespace orvel::testing {

// An animated WebP of one frame: `frame` (lossless) at (left, top) — both even, as the format
// requires — on a canvas of `canvasWidth` × `canvasHeight`.
inline std::vector<std::uint8_t> encodeAnimatedWebpFrame(const TestImage& frame, int left, int top, int canvasWidth, int canvasHeight) {
    const std::vector<std::uint8_t> still = encodeWebpLossless(frame);
    // The still file is RIFF size WEBP followed by its VP8L chunk, which the frame carries as is.
    const std::vector<std::uint8_t> bitstreamChunk(still.begin() + 12, still.end());
    // Little-endian, as RIFF fields are: 5 is written as 05 00 00.
    const auto put24 = [](std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    // Writes a four-character type, the payload size and the payload. An odd payload gets a zero
    // byte after it, which the size field does not count.
    const auto chunk = [&](std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& payload) {
        out.insert(out.end(), type.begin(), type.end());
        put32(out, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        if (payload.size() % 2 == 1) out.push_back(0);
    };
    std::vector<std::uint8_t> header{0x12, 0, 0, 0};  // animation and alpha
    // Canvas and frame sizes are stored minus one: a 6 × 7 canvas is written as 5 and 6.
    put24(header, static_cast<std::uint32_t>(canvasWidth - 1));
    put24(header, static_cast<std::uint32_t>(canvasHeight - 1));
    std::vector<std::uint8_t> animation{0, 0, 0, 0, 0, 0};  // background, loop count
    std::vector<std::uint8_t> frameChunk;
    // Offsets are stored halved, so left 2 and top 4 become 1 and 2; an odd offset would lose its
    // last pixel.
    put24(frameChunk, static_cast<std::uint32_t>(left / 2));
    put24(frameChunk, static_cast<std::uint32_t>(top / 2));
    put24(frameChunk, static_cast<std::uint32_t>(frame.width - 1));
    put24(frameChunk, static_cast<std::uint32_t>(frame.height - 1));
    // Duration in milliseconds; with one frame it has no effect on the picture.
    put24(frameChunk, 100);
    frameChunk.push_back(0x02);  // no blending, no disposal
    frameChunk.insert(frameChunk.end(), bitstreamChunk.begin(), bitstreamChunk.end());
    // The RIFF size covers the WEBP tag as well as the chunks, so the tag is part of `body`.
    std::vector<std::uint8_t> body{'W', 'E', 'B', 'P'};
    // The order matters: the extended header comes first, and the animation settings come before
    // any frame.
    chunk(body, "VP8X", header);
    chunk(body, "ANIM", animation);
    chunk(body, "ANMF", frameChunk);
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace orvel::testing
