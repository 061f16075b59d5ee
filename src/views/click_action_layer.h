#pragma once
#include "platform/intents/app_intent.h"
#include "shared/widget_settings.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The intent a tap outside the controls runs.
platform::Intent clickActionIntent(OrvelWidgetClickAction clickAction);

// A transparent button under the whole widget that runs the click action's intent.
ui::View ClickActionLayer(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
