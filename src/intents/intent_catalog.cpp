/*
 * Lists the intent types and finds one by exact name with a linear scan, giving null for an
 * unknown name. The entries point to function statics, so callers may keep them and compare them
 * by address.
 */
#include "intents/intent_catalog.h"

#include <array>

#include "intents/playback_intent.h"
#include "intents/queue_open_intents.h"

namespace orvel {

std::span<const platform::IntentType* const> allIntentTypes() {
    static const std::array<const platform::IntentType*, 5> types{&playbackIntentType(), &skipToQueueItemIntentType(),
                                                                  &openAppIntentType(), &openPlayerIntentType(),
                                                                  &noOpIntentType()};
    return types;
}

const platform::IntentType* findIntentType(std::string_view name) {
    for (const auto* type : allIntentTypes()) {
        if (type->name == name) return type;
    }
    return nullptr;
}

}  // namespace orvel
