#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/image_source.h"

// The per-container decoders behind image_source.h. Each reads its header without decoding,
// and decodes into premultiplied RGBA. `longestSide` > 0 asks for the image reduced as it is
// read to boundedSize(header size, longestSide) (image_resample.h), so that the full-size
// picture is never held: JPEG through DCT scaling and then area averaging of its rows, PNG and
// GIF row by row, WebP through its own scaled decoding. 0 asks for the full size.
namespace orvel::platform {
class ImageStream;
}

namespace orvel::platform::image_decoding {

bool isWithinImageLimits(ImageSize size);

std::optional<ImageSize> readJpegSize(std::span<const std::uint8_t> bytes);
// At full size the pixels come straight out in `layout`; reduced ones always in RGBA.
std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, int longestSide,
                                       PixelLayout layout = PixelLayout::rgbaPremultiplied);
// The same from a stream standing at the file's first byte. The scans of a progressive file cannot
// be counted before it is read, so the scan budget is checked as each scan starts.
std::optional<DecodedImage> decodeJpeg(ImageStream& stream, int longestSide, PixelLayout layout = PixelLayout::rgbaPremultiplied);

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> bytes, int longestSide);
// The same from a stream standing at the file's first byte, reading only as far as the decode needs.
std::optional<DecodedImage> decodePng(ImageStream& stream, int longestSide);

std::optional<ImageSize> readWebpSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodeWebp(std::span<const std::uint8_t> bytes, int longestSide);

std::optional<ImageSize> readGifSize(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes, int longestSide);

// A zero-filled rgbaPremultiplied image, or nothing when the size is outside the limits or the
// memory cannot be had.
std::optional<DecodedImage> allocateImage(ImageSize size);

// Straight-alpha RGBA to premultiplied, in place.
void premultiplyRgba(std::span<std::uint8_t> pixels);

}  // namespace orvel::platform::image_decoding
