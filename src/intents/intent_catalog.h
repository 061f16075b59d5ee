#pragma once
#include <span>
#include <string_view>

#include "platform/intents/app_intent.h"

namespace orvel {

// Every intent type the extension offers, in a fixed order: playback, skip, open app, open
// player, no-op.
std::span<const platform::IntentType* const> allIntentTypes();
const platform::IntentType* findIntentType(std::string_view name);

}  // namespace orvel
