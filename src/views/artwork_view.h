#pragma once
#include <memory>
#include <optional>

#include "ui/image_pixels.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The entry's artwork decoded at full resolution, or nothing when it is absent or unreadable.
std::shared_ptr<const ui::ImagePixels> decodeArtworkPicture(const std::optional<Bytes>& bytes);

// The artwork scaled to fill (the container clips it), or FallbackArtwork.
ui::View ArtworkView(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
