/*
 * Turns encoded picture bytes into premultiplied pixels of four bytes, and scales, composites and
 * reorders such pixels. Bytes in memory are recognised by signature, have the size in their header
 * checked against the limits, and only then go to the decoder for their container. A stream is
 * recognised from a peek: JPEG and PNG decode from the stream itself, while WebP and GIF are
 * gathered into memory and join the first path. Failure travels back as an empty optional, and the
 * in-place functions return without touching pixels when sizes or buffers do not fit.
 */
#include "platform/image/image_source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/image/image_decoders.h"
#include "platform/image/image_resample.h"
#include "platform/image/image_stream.h"

namespace orvel::platform {
namespace image_decoding {

// The product is taken in 64 bits and is a limit of its own: 8192 × 8192 passes both side checks,
// yet its 67,108,864 pixels exceed the 40,000,000 allowed.
bool isWithinImageLimits(ImageSize size) {
    return size.width > 0 && size.height > 0 && size.width <= maximumImageSide && size.height <= maximumImageSide &&
           static_cast<std::int64_t>(size.width) * size.height <= maximumImagePixels;
}

std::optional<DecodedImage> allocateImage(ImageSize size) {
    if (!isWithinImageLimits(size)) return std::nullopt;
    try {
        DecodedImage image;
        image.width = size.width;
        image.height = size.height;
        image.stride = static_cast<std::size_t>(size.width) * 4;
        // Zero in all four bytes is transparent black, so a pixel that is never written stays
        // invisible.
        image.pixels.assign(image.stride * static_cast<std::size_t>(size.height), 0);
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Not repeatable: a second pass would scale the colours by alpha again. Adding 127 before dividing
// rounds to nearest, so 200 at alpha 128 gives 25,727 / 255 = 100. One to three bytes left over at
// the end are not touched.
void premultiplyRgba(std::span<std::uint8_t> pixels) {
    for (std::size_t offset = 0; offset + 3 < pixels.size(); offset += 4) {
        const unsigned alpha = pixels[offset + 3];
        if (alpha == 255) continue;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            pixels[offset + channel] = static_cast<std::uint8_t>((pixels[offset + channel] * alpha + 127) / 255);
        }
    }
}

}  // namespace image_decoding

namespace {

using namespace image_decoding;

// The length is checked first, so input shorter than the signature gives false and memcmp stays
// inside the span.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t offset = 0) {
    return bytes.size() >= offset + signature.size() &&
           std::memcmp(bytes.data() + offset, signature.data(), signature.size()) == 0;
}

std::optional<ImageContainer> recogniseContainer(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF")) return ImageContainer::jpeg;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return ImageContainer::png;
    // RIFF also wraps other formats, so the tag at byte 8 decides. This makes 12 bytes the most
    // that any signature here needs, which is what the stream path peeks.
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return ImageContainer::webp;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return ImageContainer::gif;
    return std::nullopt;
}

std::optional<ImageSize> readSize(ImageContainer container, std::span<const std::uint8_t> bytes) {
    switch (container) {
        case ImageContainer::jpeg: return readJpegSize(bytes);
        case ImageContainer::png: return readPngSize(bytes);
        case ImageContainer::webp: return readWebpSize(bytes);
        case ImageContainer::gif: return readGifSize(bytes);
    }
    return std::nullopt;
}

std::optional<DecodedImage> decode(const ImageSource& source, int longestSide,
                                   PixelLayout layout = PixelLayout::rgbaPremultiplied) {
    std::optional<DecodedImage> image;
    switch (source.container) {
        case ImageContainer::jpeg: image = decodeJpeg(source.bytes, longestSide, layout); break;
        case ImageContainer::png: image = decodePng(source.bytes, longestSide); break;
        case ImageContainer::webp: image = decodeWebp(source.bytes, longestSide); break;
        case ImageContainer::gif: image = decodeGif(source.bytes, longestSide); break;
    }
    // Conversion checks the image's own layout, so a JPEG that already came out as cairoArgb32
    // passes through unchanged and the other formats are reordered here.
    if (image && layout == PixelLayout::cairoArgb32) convertToCairoArgb32(*image);
    return image;
}

}  // namespace

std::optional<ImageSource> createImageSource(std::span<const std::uint8_t> bytes) {
    const std::optional<ImageContainer> container = recogniseContainer(bytes);
    if (!container) return std::nullopt;
    const std::optional<ImageSize> size = readSize(*container, bytes);
    // The size is checked before a source exists, so no decoder is handed a source from here with
    // dimensions beyond the limits.
    if (!size || !isWithinImageLimits(*size)) return std::nullopt;
    return ImageSource{*container, *size, bytes};
}

// A longest side of 0 asks for no reduction.
std::optional<DecodedImage> decodeFullImage(const ImageSource& source) { return decode(source, 0); }

std::optional<DecodedImage> decodeFullImage(std::span<const std::uint8_t> bytes) {
    const std::optional<ImageSource> source = createImageSource(bytes);
    if (!source) return std::nullopt;
    return decodeFullImage(*source);
}

std::optional<DecodedImage> decodeFullImage(std::span<const std::uint8_t> bytes, PixelLayout layout) {
    const std::optional<ImageSource> source = createImageSource(bytes);
    if (!source) return std::nullopt;
    return decode(*source, 0, layout);
}

std::optional<DecodedImage> decodeImageWithin(const ImageSource& source, int longestSide, PixelLayout layout) {
    // 0 would mean full size further down, so it is refused here and cannot turn a bounded request
    // into an unbounded one.
    if (longestSide <= 0) return std::nullopt;
    return decode(source, longestSide, layout);
}

std::optional<DecodedImage> decodeImageWithin(ImageStream& stream, int longestSide, PixelLayout layout) {
    if (longestSide <= 0) return std::nullopt;
    const std::optional<ImageContainer> container = recogniseContainer(stream.peek(12));
    if (!container) return std::nullopt;
    std::optional<DecodedImage> image;
    switch (*container) {
        case ImageContainer::jpeg: {
            // The frame header is looked for as the bytes path does, within the first buffer: a
            // file it cannot be found in although it all fits there is refused the same way.
            const std::span<const std::uint8_t> head = stream.peek(ImageStream::bufferSize);
            // peek comes back short only once the stream has stopped, so a short head is all there
            // will be. With a full buffer the frame header may still lie further on, and the
            // decision is left to the decoder.
            if (head.size() < ImageStream::bufferSize) {
                const std::optional<ImageSize> size = readJpegSize(head);
                if (!size || !isWithinImageLimits(*size)) return std::nullopt;
            }
            image = decodeJpeg(stream, longestSide, layout);
            break;
        }
        case ImageContainer::png: image = decodePng(stream, longestSide); break;
        case ImageContainer::webp:
        case ImageContainer::gif: {
            std::vector<std::uint8_t> bytes;
            // The size is tested before each piece, so the vector passes the limit by at most one
            // buffer, and that excess is what tells a file that is too large from one of exactly
            // the limit.
            while (bytes.size() <= maximumWholeImageBytes) {
                const std::span<const std::uint8_t> piece = stream.take(ImageStream::bufferSize);
                if (piece.empty()) break;
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
            if (bytes.size() > maximumWholeImageBytes) return std::nullopt;
            const std::optional<ImageSource> source = createImageSource(bytes);
            if (!source) return std::nullopt;
            // The source views the local vector, so decoding has to finish before this returns.
            // decode also applies the layout, so the conversion below is not needed.
            return decode(*source, longestSide, layout);
        }
    }
    if (image && layout == PixelLayout::cairoArgb32) convertToCairoArgb32(*image);
    return image;
}

std::optional<DecodedImage> decodeThumbnail(const ImageSource& source) {
    return decodeImageWithin(source, thumbnailMaximumPixelSize);
}

// An image of 1000 × 500 becomes 48 × 24; one of 30 × 20 keeps its size.
std::optional<DecodedImage> thumbnailOf(const DecodedImage& image) {
    const ImageSize size = boundedSize({image.width, image.height}, thumbnailMaximumPixelSize);
    return resampleImage(image, size, ResampleFilter::areaAverage);
}

void drawImageStretched(const DecodedImage& image, std::span<std::uint8_t> target, int targetWidth, int targetHeight,
                        std::size_t targetStride) {
    if (targetWidth <= 0 || targetHeight <= 0 || image.width <= 0 || image.height <= 0) return;
    if (image.layout != PixelLayout::rgbaPremultiplied) return;
    // The last row needs no padding after it: 10 pixels wide, 3 rows and a stride of 48 need 96 +
    // 40 = 136 bytes, not 144. The heights were found positive above, so subtracting 1 cannot
    // wrap.
    if (image.stride < static_cast<std::size_t>(image.width) * 4 ||
        image.pixels.size() < image.stride * static_cast<std::size_t>(image.height - 1) + static_cast<std::size_t>(image.width) * 4) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(targetWidth) * 4;
    if (targetStride < rowBytes || target.size() < targetStride * static_cast<std::size_t>(targetHeight - 1) + rowBytes) return;
    // Scaling into a separate image comes first, so if it fails the target keeps its contents.
    const std::optional<DecodedImage> scaled = resampleImage(image, {targetWidth, targetHeight}, ResampleFilter::tent);
    if (!scaled) return;
    for (std::size_t y = 0; y < static_cast<std::size_t>(targetHeight); ++y) {
        const std::uint8_t* source = scaled->pixels.data() + y * scaled->stride;
        std::uint8_t* destination = target.data() + y * targetStride;
        for (std::size_t offset = 0; offset < rowBytes; offset += 4) {
            const unsigned inverseAlpha = 255u - source[offset + 3];
            if (inverseAlpha == 0) {  // opaque: the source replaces what was there
                std::memcpy(destination + offset, source + offset, 4);
                continue;
            }
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // Source-over for premultiplied pixels, with alpha going through the same formula
                // as the colours. Source 100 at alpha 128 over 200 gives 100 + 25,527 / 255 = 200.
                // The clamp matters when a colour exceeds its alpha: 200 at alpha 128 over 255
                // sums to 327, which would wrap to 71.
                const unsigned blended = source[offset + channel] + (destination[offset + channel] * inverseAlpha + 127) / 255;
                destination[offset + channel] = static_cast<std::uint8_t>(std::min(blended, 255u));
            }
        }
    }
}

void convertToCairoArgb32(DecodedImage& image) {
    // Swapping red and blue twice would undo the conversion, so the layout field guards against a
    // second pass.
    if (image.layout == PixelLayout::cairoArgb32 || image.width <= 0 || image.height <= 0) return;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    if (image.stride < rowBytes || image.pixels.size() < image.stride * static_cast<std::size_t>(image.height - 1) + rowBytes) return;
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        std::uint8_t* row = image.pixels.data() + y * image.stride;
        if constexpr (std::endian::native == std::endian::little) {
            // R, G, B, A read as one little-endian word is 0xAABBGGRR: swapping its red and
            // blue bytes gives 0xAARRGGBB, in word operations the compiler does four pixels at a time.
            for (std::size_t offset = 0; offset < rowBytes; offset += 4) {
                std::uint32_t word;
                std::memcpy(&word, row + offset, sizeof word);
                // Bytes 11 22 33 44 load as 0x44332211. The mask keeps 0x44002200, the shifts add
                // 0x33 and 0x110000, and 0x44112233 is stored as 33 22 11 44.
                word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
                std::memcpy(row + offset, &word, sizeof word);
            }
            continue;
        }
        // The word is built by value and copied out in native order, so no byte order is assumed
        // here.
        for (std::size_t offset = 0; offset < rowBytes; offset += 4) {
            const std::uint32_t word = (std::uint32_t{row[offset + 3]} << 24) | (std::uint32_t{row[offset + 0]} << 16) |
                                       (std::uint32_t{row[offset + 1]} << 8) | std::uint32_t{row[offset + 2]};
            std::memcpy(row + offset, &word, sizeof word);
        }
    }
    // Set only after every row is converted; the early returns leave the old layout in place.
    image.layout = PixelLayout::cairoArgb32;
}

}  // namespace orvel::platform
