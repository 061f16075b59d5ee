#pragma once
#include "ui/view.h"
#include "views/artwork_view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The small layout's two back layers: the artwork edge to edge, then a dark scrim. A group, so
// that the layout's stack takes both layers in as its own.
ui::View FullBleedArtwork(const OrvelNowPlayingEntry& entry);
ui::View FullBleedArtwork(const ArtworkPicture& picture);

}  // namespace orvel
