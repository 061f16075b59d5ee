/*
 * Defines four intents: skipping to a queue position, opening the host application, opening the
 * player and doing nothing. Each has a type description built once, a conversion to the platform's
 * generic intent and a typed perform. The platform calls back through function pointers in the
 * description; only the skip intent has a parameter to read back, so the others share one
 * template.
 */
#include "intents/queue_open_intents.h"

#include "platform/bus/widget_center.h"
#include "platform/dispatch/main_thread.h"
#include "platform/workspace/workspace.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"

namespace orvel {
namespace {

constexpr std::string_view indexParameter = "index";

// Typed{} selects the toIntent overload, so this one template gives all four types a callback with
// the plain function signature they need.
template <typename Typed>
platform::Intent initialize() {
    return toIntent(Typed{});
}

platform::IntentResult performSkip(const platform::Intent& intent) {
    auto typed = skipToQueueItemIntentFrom(intent);
    // A refused intent queues nothing and still returns the plain result.
    if (!typed) return {};
    return perform(*typed);
}

// Ignores the intent passed in: these types have no fields, so a default value is enough to select
// the right perform overload.
template <typename Typed>
platform::IntentResult performFieldless(const platform::Intent&) {
    return perform(Typed{});
}

}  // namespace

const platform::IntentType& skipToQueueItemIntentType() {
    // The lambda stores its callbacks without calling them. Running initialize here would reach
    // toIntent, which asks for this same static while it is still being built.
    static const platform::IntentType type = [] {
        platform::IntentParameterDeclaration index;
        index.name = indexParameter;
        index.kind = platform::IntentParameterKind::integer;
        index.title = "Position";
        index.controlStyle = platform::IntControlStyle::stepper;
        index.inputConnectionBehavior = platform::InputConnectionBehavior::defaultBehavior;

        platform::IntentType made;
        made.name = "OrvelSkipToQueueItemIntent";
        made.title = "Skip to Up Next Track";
        made.authenticationPolicy = platform::IntentAuthenticationPolicy::alwaysAllowed;
        made.isDiscoverable = false;
        made.parameters.push_back(std::move(index));
        made.initialize = initialize<OrvelSkipToQueueItemIntent>;
        made.perform = performSkip;
        return made;
    }();
    return type;
}

const platform::IntentType& openAppIntentType() {
    static const platform::IntentType type = [] {
        platform::IntentType made;
        made.name = "OrvelOpenAppIntent";
        made.title = "Open Orvel";
        // The platform is asked to bring the host application forward; perform itself only does
        // the bookkeeping around that.
        made.openAppWhenRun = true;
        made.initialize = initialize<OrvelOpenAppIntent>;
        made.perform = performFieldless<OrvelOpenAppIntent>;
        return made;
    }();
    return type;
}

const platform::IntentType& openPlayerIntentType() {
    static const platform::IntentType type = [] {
        platform::IntentType made;
        made.name = "OrvelOpenPlayerIntent";
        made.title = "Open Spotify";
        // The host application is not wanted here, since perform opens the player through its URL.
        made.openAppWhenRun = false;
        made.initialize = initialize<OrvelOpenPlayerIntent>;
        made.perform = performFieldless<OrvelOpenPlayerIntent>;
        return made;
    }();
    return type;
}

const platform::IntentType& noOpIntentType() {
    static const platform::IntentType type = [] {
        platform::IntentType made;
        made.name = "OrvelNoOpIntent";
        made.title = "Do Nothing";
        made.openAppWhenRun = false;
        made.authenticationPolicy = platform::IntentAuthenticationPolicy::alwaysAllowed;
        made.initialize = initialize<OrvelNoOpIntent>;
        made.perform = performFieldless<OrvelNoOpIntent>;
        return made;
    }();
    return type;
}

platform::Intent toIntent(const OrvelSkipToQueueItemIntent& intent) {
    // The index is stored as a 64-bit integer, the exact alternative that
    // skipToQueueItemIntentFrom looks for when reading it back.
    return {&skipToQueueItemIntentType(), {{std::string(indexParameter), intent.index}}};
}
platform::Intent toIntent(const OrvelOpenAppIntent&) { return {&openAppIntentType(), {}}; }
platform::Intent toIntent(const OrvelOpenPlayerIntent&) { return {&openPlayerIntentType(), {}}; }
platform::Intent toIntent(const OrvelNoOpIntent&) { return {&noOpIntentType(), {}}; }

std::optional<OrvelSkipToQueueItemIntent> skipToQueueItemIntentFrom(const platform::Intent& intent) {
    // The description's address is the type's identity, so an intent of another type is refused
    // even if it carries an "index" parameter.
    if (intent.type != &skipToQueueItemIntentType()) return std::nullopt;
    auto value = platform::parameterValue(intent, indexParameter);
    // A missing index means position 0, the first row, while an index of another kind gives
    // nothing.
    if (!value) return OrvelSkipToQueueItemIntent{};
    const auto* index = std::get_if<std::int64_t>(&*value);
    if (!index) return std::nullopt;
    return OrvelSkipToQueueItemIntent{*index};
}

platform::IntentResult perform(const OrvelSkipToQueueItemIntent& intent) {
    // Passed on unchecked: the host resolves the position against its latest snapshot.
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::skipToQueueItem, intent.index);
    return {};
}

platform::IntentResult perform(const OrvelOpenAppIntent&) {
    // Counts the host as alive at once, while the platform brings it forward.
    writeHostHeartbeat();
    // Comes after the heartbeat, so that timelines rebuilt by this request can already find it in
    // the store.
    platform::reloadAllTimelines();
    return {};
}

platform::IntentResult perform(const OrvelOpenPlayerIntent&) {
    // Waits for the main thread, so a caller blocks here until that thread has run the call.
    platform::runOnMainThreadAndWait([] { platform::openURL(playerURL); });
    return {};
}

platform::IntentResult perform(const OrvelNoOpIntent&) { return {}; }

}  // namespace orvel
