#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/image/image_source.h"

// Decoded pictures remembered by their bytes: a widget process is asked for the same artwork
// again and again (every family, every snapshot, the palette beside the picture), and a decode is
// the costliest thing a render does. Each bytes are decoded once, at the size they are drawn at
// most, and the palette's thumbnail comes from that same decode. Bytes that do not decode are
// remembered too, so a hostile or broken file costs its decode once, not at every snapshot.
// Bytes are known by a fingerprint (their length and two independent 64-bit hashes), so nothing
// of the file is kept. Safe on any thread; two threads asking for the same bytes at once share
// one decode.
namespace orvel::platform {

// The longest side an artwork picture is decoded at: the largest view draws it 700 device pixels
// wide (the extra-large card at scale 2), and the background blurs it by 48 pixels.
inline constexpr int largestDrawnPictureSide = 1024;

struct RememberedImage {
    // Longer side at most the side asked for; in Cairo's byte order, ready to draw.
    std::shared_ptr<const DecodedImage> picture;
    // Longer side at most thumbnailMaximumPixelSize, rgbaPremultiplied: the palette's sample.
    std::shared_ptr<const DecodedImage> thumbnail;
};

// Null for bytes that are not a readable image (empty ones included).
std::shared_ptr<const RememberedImage> rememberedImage(std::span<const std::uint8_t> bytes,
                                                       int longestSide = largestDrawnPictureSide);

// Decodes run by rememberedImage since the process started: a second request for the same bytes
// adds none.
std::uint64_t rememberedImageDecodeCount();

// Lets go of every remembered picture and failure (pictures still in use stay alive with their
// users): for a process that renders once and has more to do.
void forgetRememberedImages();

}  // namespace orvel::platform
