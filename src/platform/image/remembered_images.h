#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/image/image_source.h"

// Decoded pictures remembered by their bytes: a widget process is asked for the same artwork
// again and again (every family, every snapshot, the palette beside the picture), and a decode is
// the costliest thing a render does. Each bytes are decoded once, at the largest size they are
// drawn at so far (asked for larger, they are decoded again and the smaller picture goes), and
// the palette's thumbnail comes from that same decode. Bytes that do not decode are remembered
// too, so a hostile or broken file costs its decode once, not at every snapshot. Bytes are known
// by their fingerprint (bytes_fingerprint.h), so nothing of the file is kept. Safe on any thread;
// two threads asking for the same bytes at once share one decode.
namespace orvel::platform {

// The longest side an artwork picture is decoded at, whatever size it is drawn at: the extra-large
// card at scale 2 draws it 700 device pixels wide.
inline constexpr int largestDrawnPictureSide = 1024;

struct RememberedImage {
    // Longer side at most the largest side asked for while it is kept (a picture decoded for a
    // larger view answers a smaller one); in Cairo's byte order, ready to draw.
    std::shared_ptr<const DecodedImage> picture;
    // Longer side at most thumbnailMaximumPixelSize, rgbaPremultiplied: the palette's sample.
    std::shared_ptr<const DecodedImage> thumbnail;
};

// Null for bytes that are not a readable image (empty ones included).
std::shared_ptr<const RememberedImage> rememberedImage(std::span<const std::uint8_t> bytes,
                                                       int longestSide = largestDrawnPictureSide);

// The thumbnail of whichever decode of the bytes is remembered (or under way), at any picture
// size; when there is none, the bytes are decoded at thumbnail size alone, which for a large
// JPEG is the decoder's cheapest scaling. Null for bytes that are not a readable image.
std::shared_ptr<const DecodedImage> rememberedThumbnail(std::span<const std::uint8_t> bytes);

// Decodes run by rememberedImage and rememberedThumbnail since the process started: a second request for the same bytes
// adds none.
std::uint64_t rememberedImageDecodeCount();

// What becomes of the heap pages the forgotten pictures held: given back to the system, or kept
// for the blocks the process asks for next (a heap on huge pages would be split by giving back).
enum class FreedPictureMemory { returnedToSystem, keptInHeap };

// Lets go of every remembered picture and failure (pictures still in use stay alive with their
// users): for a process that renders once and has more to do.
void forgetRememberedImages(FreedPictureMemory memory = FreedPictureMemory::returnedToSystem);

// Lets go of the remembered pictures that nothing but this memory holds (a previous artwork once
// no frame shows it), keeping those in use and the failures: for a process that keeps drawing,
// once what it shows has changed. The bounds above keep far more than one artwork drawn small.
// The freed pages stay in the heap: the caller trims once it has let go of all it means to.
void forgetUnusedRememberedImages();

}  // namespace orvel::platform
