#pragma once
#include <memory>
#include <optional>

#include "platform/image/remembered_images.h"
#include "ui/image_pixels.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// A decoded picture, its longer side at most `longestSide` device pixels (the largest size any
// view draws it at); null when the bytes are absent or unreadable. Decoded once for the same
// bytes, at the largest side asked for so far (a larger picture answers a smaller request), and a
// failure is remembered too.
using ArtworkPicture = std::shared_ptr<const ui::ImagePixels>;
ArtworkPicture decodeArtworkPicture(const std::optional<Bytes>& bytes, int longestSide = platform::largestDrawnPictureSide);

// Lets go of the pictures kept for the next render (those still in use stay alive with their
// users): for a process that renders once and has more to do.
void forgetDecodedPictures(platform::FreedPictureMemory memory = platform::FreedPictureMemory::returnedToSystem);
// Lets go of the kept pictures no frame holds any more, and of their reduced copies: for a window
// whose artwork has changed. Their pages stay in the heap until the caller trims it.
void forgetUnusedDecodedPictures();

// The artwork scaled to fill (the container clips it), or FallbackArtwork. The first form
// decodes the entry's bytes; the second takes a picture the caller decoded once for the whole
// render (the card or full-bleed layer and the background show the same picture).
ui::View ArtworkView(const OrvelNowPlayingEntry& entry);
ui::View ArtworkView(const ArtworkPicture& picture);

}  // namespace orvel
