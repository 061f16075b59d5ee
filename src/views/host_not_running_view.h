#pragma once
#include <string_view>

#include "shared/widget_settings.h"
#include "ui/view.h"
#include "views/artwork_view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// What the dimmed screen says; it names what a tap will do.
std::string_view hostNotRunningMessage(OrvelWidgetClickAction clickAction);

// The screen shown instead of every layout while the host application is not active. Taps go
// through it to the click-action layer.
ui::View HostNotRunningView(const OrvelNowPlayingEntry& entry);
ui::View HostNotRunningView(const OrvelNowPlayingEntry& entry, const ArtworkPicture& picture);

}  // namespace orvel
