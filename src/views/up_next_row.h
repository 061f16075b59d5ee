#pragma once
#include <cstdint>

#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// One cell of the Up Next grid: a button that skips to the item's zero-based position;
// disabled while idle.
ui::View UpNextRow(const OrvelNowPlayingEntry& entry, std::int64_t position, const PlaybackSnapshot::QueueItem& item);

}  // namespace orvel
