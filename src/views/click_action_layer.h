#pragma once
#include <string_view>

#include "platform/intents/app_intent.h"
#include "shared/widget_settings.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The intent a tap outside the controls runs.
platform::Intent clickActionIntent(OrvelWidgetClickAction clickAction);

// The click-action layer's id in the laid-out tree: a window tells it from the controls by it.
inline constexpr std::string_view clickActionLayerIdentifier = "clickAction";

// A transparent button under the whole widget that runs the click action's intent.
ui::View ClickActionLayer(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
