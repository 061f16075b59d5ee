// PNG through libspng, with its image and chunk limits set before the header is read.
#include <memory>

#include <spng.h>

#include "platform/image/image_decoders.h"

namespace orvel::platform::image_decoding {
namespace {

// Ancillary chunks (text, ICC profiles, EXIF) are kept in memory by the decoder; we use none of them.
constexpr std::size_t maximumPngChunkSize = 4 * 1024 * 1024;
constexpr std::size_t maximumPngChunkCache = 8 * 1024 * 1024;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using PngContext = std::unique_ptr<spng_ctx, ContextDeleter>;

// A decoder over `bytes` whose header was read and is within the limits, or nothing.
PngContext openPng(std::span<const std::uint8_t> bytes, spng_ihdr& header) {
    PngContext context(spng_ctx_new(0));
    if (!context) return nullptr;
    spng_ctx* png = context.get();
    if (spng_set_image_limits(png, maximumImageSide, maximumImageSide) != 0 ||
        spng_set_chunk_limits(png, maximumPngChunkSize, maximumPngChunkCache) != 0 ||
        spng_set_png_buffer(png, bytes.data(), bytes.size()) != 0 || spng_get_ihdr(png, &header) != 0) {
        return nullptr;
    }
    if (!isWithinImageLimits({static_cast<int>(header.width), static_cast<int>(header.height)})) return nullptr;
    return context;
}

}  // namespace

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes) {
    spng_ihdr header{};
    if (!openPng(bytes, header)) return std::nullopt;
    return ImageSize{static_cast<int>(header.width), static_cast<int>(header.height)};
}

std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes) {
    spng_ihdr header{};
    PngContext context = openPng(bytes, header);
    if (!context) return std::nullopt;
    std::size_t decodedSize = 0;
    if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decodedSize) != 0) return std::nullopt;
    std::optional<DecodedImage> image = allocateImage({static_cast<int>(header.width), static_cast<int>(header.height)});
    if (!image || image->pixels.size() != decodedSize) return std::nullopt;
    if (spng_decode_image(context.get(), image->pixels.data(), image->pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        return std::nullopt;
    }
    premultiplyRgba(image->pixels);
    return image;
}

}  // namespace orvel::platform::image_decoding
