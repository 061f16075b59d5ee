#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/image_source.h"

// The per-container decoders behind image_source.h. Each reads its header without decoding,
// and decodes into premultiplied RGBA. `minimumLongerSide` > 0 lets a decoder that can scale
// while decoding (JPEG) produce a smaller image whose longer side is still at least that long.
namespace orvel::platform::image_decoding {

bool isWithinImageLimits(ImageSize size);

std::optional<ImageSize> readJpegSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, int minimumLongerSide,
                                       PixelLayout layout = PixelLayout::rgbaPremultiplied);

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes);

std::optional<ImageSize> readWebpSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodeWebp(std::span<const std::uint8_t> bytes);

std::optional<ImageSize> readGifSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes);

// A zero-filled rgbaPremultiplied image, or nothing when the size is outside the limits or the
// memory cannot be had.
std::optional<DecodedImage> allocateImage(ImageSize size);

// Straight-alpha RGBA to premultiplied, in place.
void premultiplyRgba(std::span<std::uint8_t> pixels);

}  // namespace orvel::platform::image_decoding
