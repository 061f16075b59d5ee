#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/intents/app_intent.h"

namespace orvel {

// An Up Next row: asks the host application to skip to that zero-based queue position.
struct OrvelSkipToQueueItemIntent {
    std::int64_t index = 0;
    friend bool operator==(const OrvelSkipToQueueItemIntent&, const OrvelSkipToQueueItemIntent&) = default;
};

// Opens the host application; also records a heartbeat and asks for all timelines to be rebuilt.
struct OrvelOpenAppIntent {
    friend bool operator==(const OrvelOpenAppIntent&, const OrvelOpenAppIntent&) = default;
};

// Opens the player application through its URL scheme.
struct OrvelOpenPlayerIntent {
    friend bool operator==(const OrvelOpenPlayerIntent&, const OrvelOpenPlayerIntent&) = default;
};

// Lets a tap on the widget do nothing.
struct OrvelNoOpIntent {
    friend bool operator==(const OrvelNoOpIntent&, const OrvelNoOpIntent&) = default;
};

inline constexpr std::string_view playerURL = "spotify:";

const platform::IntentType& skipToQueueItemIntentType();
const platform::IntentType& openAppIntentType();
const platform::IntentType& openPlayerIntentType();
const platform::IntentType& noOpIntentType();

platform::Intent toIntent(const OrvelSkipToQueueItemIntent& intent);
platform::Intent toIntent(const OrvelOpenAppIntent& intent);
platform::Intent toIntent(const OrvelOpenPlayerIntent& intent);
platform::Intent toIntent(const OrvelNoOpIntent& intent);

std::optional<OrvelSkipToQueueItemIntent> skipToQueueItemIntentFrom(const platform::Intent& intent);

platform::IntentResult perform(const OrvelSkipToQueueItemIntent& intent);
platform::IntentResult perform(const OrvelOpenAppIntent& intent);
// Opens the URL on the main thread; returns once it was handed to the desktop.
platform::IntentResult perform(const OrvelOpenPlayerIntent& intent);
platform::IntentResult perform(const OrvelNoOpIntent& intent);

}  // namespace orvel
