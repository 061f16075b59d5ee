#pragma once
#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// "Last played" while idle, the title (with the save toggle), the artist, the album line
// outside the medium family, and the progress block with its time labels.
ui::View InformationBlock(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, Date now);

// The caption above the title while idle (an empty view otherwise).
ui::View LastPlayedCaption(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
