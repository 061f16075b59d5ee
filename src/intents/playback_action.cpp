/*
 * Maps playback actions to display names and to queued commands, and describes them as a platform
 * enumeration. Raw values link the action to both its command and its enumeration case, while the
 * display text comes from a switch.
 */
#include "intents/playback_action.h"

namespace orvel {

std::string_view displayName(OrvelPlaybackAction action) {
    // Without a default, compilers that check enum switches can point out an unhandled action;
    // values outside the enumeration reach the empty return.
    switch (action) {
    case OrvelPlaybackAction::previous: return "Previous Track";
    case OrvelPlaybackAction::togglePlayback: return "Play or Pause";
    case OrvelPlaybackAction::next: return "Next Track";
    case OrvelPlaybackAction::mute: return "Mute";
    case OrvelPlaybackAction::volumeDown: return "Volume Down";
    case OrvelPlaybackAction::volumeUp: return "Volume Up";
    case OrvelPlaybackAction::toggleSaved: return "Add to or Remove from Library";
    case OrvelPlaybackAction::nextDevice: return "Switch to the Next Device";
    }
    return {};
}

// Goes through the raw value: mute becomes "mute" and is read back as a command. The result is
// dereferenced unchecked, so each action needs a command with the same raw value.
OrvelWidgetPlaybackCommand commandForAction(OrvelPlaybackAction action) {
    // The two enumerations share names and raw values for these eight cases.
    return *platform::fromRawValue<OrvelWidgetPlaybackCommand>(platform::rawValue(action));
}

const platform::AppEnumType& playbackActionAppEnum() {
    static const platform::AppEnumType type = [] {
        platform::AppEnumType made{"OrvelPlaybackAction", playbackActionTypeDisplayName, {}};
        for (auto action : platform::allCases<OrvelPlaybackAction>()) {
            made.cases.push_back({platform::rawValue(action), displayName(action)});
        }
        return made;
    }();
    return type;
}

}  // namespace orvel
