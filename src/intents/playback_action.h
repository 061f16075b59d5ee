#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "platform/intents/app_intent.h"
#include "platform/system/raw_value.h"
#include "shared/command_queue.h"

namespace orvel {

// The eight actions of the playback buttons; each becomes the command of the same name.
enum class OrvelPlaybackAction { previous, togglePlayback, next, mute, volumeDown, volumeUp, toggleSaved, nextDevice };

inline constexpr std::string_view playbackActionTypeDisplayName = "Playback Action";
std::string_view displayName(OrvelPlaybackAction action);
OrvelWidgetPlaybackCommand commandForAction(OrvelPlaybackAction action);
// The enumeration as the platform's app enumeration shows it.
const platform::AppEnumType& playbackActionAppEnum();

}  // namespace orvel

template <>
struct orvel::platform::RawValues<orvel::OrvelPlaybackAction> {
    using A = orvel::OrvelPlaybackAction;
    static constexpr std::array cases{A::previous,   A::togglePlayback, A::next,        A::mute,
                                      A::volumeDown, A::volumeUp,       A::toggleSaved, A::nextDevice};
    static constexpr std::array<std::string_view, 8> names{"previous",   "togglePlayback", "next",        "mute",
                                                           "volumeDown", "volumeUp",       "toggleSaved", "nextDevice"};
};
