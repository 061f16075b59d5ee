#pragma once
#include "ui/view.h"
#include "views/artwork_view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The rounded artwork square of the larger layouts; with its padding it occupies side × side.
ui::View ArtworkCard(const OrvelNowPlayingEntry& entry, double side, double inset);
ui::View ArtworkCard(const ArtworkPicture& picture, double side, double inset);

}  // namespace orvel
