/*
 * Describes the playback intent to the platform and converts between its typed form and the
 * platform's generic one. A press arrives through the registered perform callback, is read back
 * into the typed intent and ends as a command in the widget queue. The raw value of the action is
 * what travels in the generic form.
 */
#include "intents/playback_intent.h"

#include "shared/command_queue.h"
#include "shared/shared_store.h"

namespace orvel {
namespace {

constexpr std::string_view actionParameter = "action";

platform::Intent initializePlaybackIntent() { return toIntent(OrvelPlaybackIntent{}); }

platform::IntentResult performPlaybackIntent(const platform::Intent& intent) {
    auto typed = playbackIntentFrom(intent);
    // An intent that cannot be read back queues nothing, yet gives the same plain result as a
    // performed one.
    if (!typed) return {};
    return perform(*typed);
}

}  // namespace

const platform::IntentType& playbackIntentType() {
    // Built once, and its address identifies the type. The callbacks are only stored here: calling
    // toIntent inside this lambda would re-enter the initialisation of the same static.
    static const platform::IntentType type = [] {
        platform::IntentParameterDeclaration action;
        action.name = actionParameter;
        action.kind = platform::IntentParameterKind::enumeration;
        action.title = "Action";
        action.inputConnectionBehavior = platform::InputConnectionBehavior::defaultBehavior;
        action.enumeration = playbackActionAppEnum();
        for (auto value : platform::allCases<OrvelPlaybackAction>()) action.supportedValues.push_back(platform::rawValue(value));

        platform::IntentType made;
        made.name = "OrvelPlaybackIntent";
        made.title = "Control Spotify Playback";
        made.authenticationPolicy = platform::IntentAuthenticationPolicy::alwaysAllowed;
        made.parameters.push_back(std::move(action));
        made.initialize = initializePlaybackIntent;
        made.perform = performPlaybackIntent;
        return made;
    }();
    return type;
}

platform::Intent toIntent(const OrvelPlaybackIntent& intent) {
    return {&playbackIntentType(), {{std::string(actionParameter), std::string(platform::rawValue(intent.action))}}};
}

std::optional<OrvelPlaybackIntent> playbackIntentFrom(const platform::Intent& intent) {
    // Types are compared by address, not by name.
    if (intent.type != &playbackIntentType()) return std::nullopt;
    auto value = platform::parameterValue(intent, actionParameter);
    // A missing action falls back to togglePlayback, whereas a value that is not text or names no
    // action is refused below.
    if (!value) return OrvelPlaybackIntent{};
    const auto* raw = std::get_if<std::string>(&*value);
    if (!raw) return std::nullopt;
    auto action = platform::fromRawValue<OrvelPlaybackAction>(*raw);
    if (!action) return std::nullopt;
    return OrvelPlaybackIntent{*action};
}

platform::IntentResult perform(const OrvelPlaybackIntent& intent) {
    if (intent.action == OrvelPlaybackAction::toggleSaved) {
        // Optimistic: the next entry shows the new state before the host confirms it.
        if (auto snapshot = loadPlaybackSnapshot(); snapshot && snapshot->isSaved) {
            // Only a known state is flipped: true becomes false, and an absent isSaved stays
            // absent. The command is queued in either case.
            snapshot->isSaved = !*snapshot->isSaved;
            savePlaybackSnapshot(*snapshot);
        }
    }
    enqueueWidgetCommand(commandForAction(intent.action));
    return {};
}

}  // namespace orvel
