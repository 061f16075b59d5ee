#pragma once
#include <cstddef>

#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The "Up Next" header (with the device chip), a grid of the first `maxItems` queue items in
// `columns` columns, and a line of explanation when the queue is empty.
ui::View UpNextSection(const OrvelNowPlayingEntry& entry, int columns, int maxItems);

}  // namespace orvel
