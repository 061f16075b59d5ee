#pragma once
#include "shared/playback_snapshot.h"
#include "ui/view.h"

namespace orvel {

// The queue item's picture, or a grey square with a music note.
ui::View QueueThumbnail(const PlaybackSnapshot::QueueItem& item);

}  // namespace orvel
