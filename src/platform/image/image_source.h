#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Image decoding and resampling: the stand-in for the platform's image sources, thumbnails and
// bitmap drawing. Artwork bytes come from another program, so everything here treats its input
// as untrusted: the container is recognised by its signature, the dimensions are read from the
// header before any pixel is allocated, oversized images are refused, and a decoder failure only
// ever yields "no image" (it never ends the process, and nothing reads or writes outside a buffer).
namespace orvel::platform {

// Images wider or taller than this many pixels are refused (treated like bytes that do not decode).
inline constexpr int maximumImageSide = 8192;
// Images of more than this many pixels are refused: 40 megapixels, about 160 MB of RGBA.
inline constexpr std::int64_t maximumImagePixels = 40'000'000;
// The longer side of a thumbnail is at most this many pixels.
inline constexpr int thumbnailMaximumPixelSize = 48;

enum class ImageContainer { jpeg, png, webp, gif };

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// A recognised image whose header was read and whose dimensions are within the limits above.
// It views the caller's bytes and does not own them: keep them alive while the source is used.
struct ImageSource {
    ImageContainer container = ImageContainer::png;
    ImageSize size;  // of the first image (a GIF's or an animated WebP's canvas)
    std::span<const std::uint8_t> bytes;
};

// Byte order of DecodedImage::pixels. Both are premultiplied, 8 bits a channel, 4 bytes a pixel.
enum class PixelLayout {
    // Bytes R, G, B, A in memory order.
    rgbaPremultiplied,
    // Cairo's CAIRO_FORMAT_ARGB32: each pixel one native-endian 32-bit word 0xAARRGGBB, so the
    // bytes in memory are B, G, R, A on little-endian machines and A, R, G, B on big-endian ones.
    cairoArgb32,
};

// Decoded pixels: `height` rows of `stride` bytes, each row `width` pixels of 4 bytes.
// `stride` is width × 4, which is also what cairo_format_stride_for_width gives for ARGB32.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels{};
    PixelLayout layout = PixelLayout::rgbaPremultiplied;
    friend bool operator==(const DecodedImage&, const DecodedImage&) = default;
};

// Recognises JPEG, PNG, WebP or GIF by signature and reads the header. Nothing for any other
// bytes, an unreadable header, or dimensions beyond the limits.
std::optional<ImageSource> createImageSource(std::span<const std::uint8_t> bytes);

// The first image at full resolution (a GIF's first frame on its transparent canvas).
// No EXIF rotation and no colour management are applied: the picture is shown "orientation up".
std::optional<DecodedImage> decodeFullImage(const ImageSource& source);
// Convenience: createImageSource then decodeFullImage.
std::optional<DecodedImage> decodeFullImage(std::span<const std::uint8_t> bytes);
// The same in the given layout; a JPEG decodes straight into it, with no pass to reorder it.
std::optional<DecodedImage> decodeFullImage(std::span<const std::uint8_t> bytes, PixelLayout layout);

// The first image reduced as it is read, so that its longer side is at most `longestSide`
// (positive): aspect ratio kept, never enlarged, each pixel the area average of what it covers.
// Memory and work follow the reduced size, not the file's: JPEG decodes through the decoder's DCT
// scaling to the smallest factor that still gives at least the final size, PNG and GIF rows are
// reduced as they are decoded, WebP uses its own scaled decoding. A progressive JPEG whose scans
// times pixels exceed a fixed budget is refused before any scan is decoded.
std::optional<DecodedImage> decodeImageWithin(const ImageSource& source, int longestSide,
                                              PixelLayout layout = PixelLayout::rgbaPremultiplied);

class ImageStream;
// The same picture as decodeImageWithin gives for the stream's bytes, read from a stream that
// stands at the file's first byte. JPEG and PNG are decoded as they are read, so that what is
// held follows the reduced size whatever the file's; WebP and GIF (small by nature) are read
// whole first, up to maximumWholeImageBytes. The stream is left where the decode stopped.
std::optional<DecodedImage> decodeImageWithin(ImageStream& stream, int longestSide,
                                              PixelLayout layout = PixelLayout::rgbaPremultiplied);

// A thumbnail of the first image computed from the full image (never from an embedded preview):
// decodeImageWithin at thumbnailMaximumPixelSize (an image already that small comes back at its
// own size).
std::optional<DecodedImage> decodeThumbnail(const ImageSource& source);

// The thumbnail of an already decoded rgbaPremultiplied image (longer side
// thumbnailMaximumPixelSize, area averaged).
std::optional<DecodedImage> thumbnailOf(const DecodedImage& image);

// Draws `image` stretched (aspect ratio not kept) over the whole target, filtered with a tent
// kernel (bilinear when enlarging, widened to average every covered pixel when shrinking), and
// composites it source-over onto the target's existing premultiplied contents. Target and image
// must both be rgbaPremultiplied; `target` holds `targetHeight` rows of `targetStride` bytes.
// Does nothing when a size is not positive, the stride is too small or the span too short.
void drawImageStretched(const DecodedImage& image, std::span<std::uint8_t> target, int targetWidth,
                        int targetHeight, std::size_t targetStride);

// Reorders rgbaPremultiplied pixels in place into cairoArgb32 (a no-op when already converted),
// so that cairo_image_surface_create_for_data can use `pixels` and `stride` as they are.
void convertToCairoArgb32(DecodedImage& image);

}  // namespace orvel::platform
