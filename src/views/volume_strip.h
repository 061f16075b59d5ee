#pragma once
#include <optional>

#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// Volume down, the volume bar (and its percentage outside the small family), volume up. Only
// when not idle and the device can change its volume.
std::optional<ui::View> VolumeStrip(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family);

}  // namespace orvel
