#pragma once
#include <optional>

#include "intents/playback_action.h"
#include "platform/intents/app_intent.h"

namespace orvel {

// The intent behind the playback buttons: queues the action's command for the host application.
struct OrvelPlaybackIntent {
    // The argument-free initializer plays or pauses.
    OrvelPlaybackAction action = OrvelPlaybackAction::togglePlayback;
    friend bool operator==(const OrvelPlaybackIntent&, const OrvelPlaybackIntent&) = default;
};

const platform::IntentType& playbackIntentType();
platform::Intent toIntent(const OrvelPlaybackIntent& intent);
// Nothing when the intent is of another type or its action is not one of the eight.
std::optional<OrvelPlaybackIntent> playbackIntentFrom(const platform::Intent& intent);

// Flips isSaved in the stored snapshot first for toggleSaved, then queues the command.
platform::IntentResult perform(const OrvelPlaybackIntent& intent);

}  // namespace orvel
