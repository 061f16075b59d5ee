#pragma once
#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

// The active layout of each widget family, each with the widget's container background.
namespace orvel {

ui::View SmallLayout(const OrvelNowPlayingEntry& entry, Date now);
ui::View MediumLayout(const OrvelNowPlayingEntry& entry, Date now);
ui::View LargeLayout(const OrvelNowPlayingEntry& entry, Date now);
// Also the layout of any family without one of its own.
ui::View ExtraLargeLayout(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, Date now);

ui::View layoutForFamily(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, Date now);

}  // namespace orvel
