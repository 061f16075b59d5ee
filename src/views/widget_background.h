#pragma once
#include "ui/view.h"
#include "views/artwork_view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// Behind every layout: the artwork blurred under its palette's gradient (artwork first), or
// translucent black (neutral dark, or no readable artwork).
ui::View WidgetBackground(const OrvelNowPlayingEntry& entry);
// With the entry's artwork already decoded for this render.
ui::View WidgetBackground(const OrvelNowPlayingEntry& entry, const ArtworkPicture& picture);

}  // namespace orvel
