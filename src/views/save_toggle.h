#pragma once
#include <optional>

#include "platform/widgetkit/widget_family.h"
#include "ui/color.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The saved-state green, created once on first use.
const ui::Color& savedStateGreen();

// The button beside the title that shows and toggles isSaved; only while playing or paused and
// when the entry knows the saved state.
std::optional<ui::View> SaveToggle(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family);

}  // namespace orvel
