#pragma once
#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The small widget's column over its artwork: caption, title, artist, bar, transport.
ui::View SmallTextColumn(const OrvelNowPlayingEntry& entry, Date now);

// The column right of the artwork card in the medium, large and extra-large families (any
// other family is arranged like the extra-large one, Up Next included).
ui::View TextColumn(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, Date now);

}  // namespace orvel
