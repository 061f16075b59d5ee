/*
 * Links the window's buttons to the intents they run. accessibleElements walks the laid-out tree
 * and gives each offered button a name, a state and a press closure; the window's press handler
 * then hands the intent to performInBackground, which runs it on a thread of its own and reports
 * back on the main thread.
 */
#include <thread>

#include "app/widgets/window/window_intents.h"
#include "intents/playback_intent.h"
#include "intents/press_outcome.h"
#include "intents/queue_open_intents.h"
#include "platform/dispatch/main_thread.h"
#include "views/widget_rendering.h"

namespace orvel::app {

// Uses the first enumeration parameter whose value is a string matching one of its declared cases.
// A parameter with no value, or with an unlisted one, is passed over, and the intent's title is
// the fallback. An intent without a type has an empty name.
std::string intentDisplayName(const platform::Intent& intent) {
    if (!intent.type) return {};
    for (const platform::IntentParameterDeclaration& parameter : intent.type->parameters) {
        if (parameter.kind != platform::IntentParameterKind::enumeration || !parameter.enumeration) continue;
        std::optional<platform::IntentValue> value = platform::parameterValue(intent, parameter.name);
        const std::string* raw = value ? std::get_if<std::string>(&*value) : nullptr;
        if (!raw) continue;
        for (const platform::AppEnumCase& item : parameter.enumeration->cases) {
            if (item.rawValue == *raw) return std::string(item.displayName);
        }
    }
    return std::string(intent.type->title);
}

platform::Intent playbackIntent(OrvelPlaybackAction action) { return toIntent(OrvelPlaybackIntent{action}); }

// The thread is detached, so nothing can wait for it or cancel it. The intent and the callback are
// moved into it, and whatever whenDone captures must cope with its owner being gone by then.
void performInBackground(platform::Intent intent, std::function<void(std::vector<SharedStoreWriteFault>)> whenDone) {
    std::thread([intent = std::move(intent), whenDone = std::move(whenDone)]() mutable {
        std::vector<SharedStoreWriteFault> faults = performIntentRecordingFaults(intent);
        if (!whenDone) return;
        platform::runOnMainThread([whenDone = std::move(whenDone), faults = std::move(faults)]() mutable {
            whenDone(std::move(faults));
        });
    }).detach();
}

namespace {

platform::AccessibleElement buttonElement(const ui::LaidOutNode& node, const ButtonPress& press) {
    const platform::Intent& intent = *node.intent;
    platform::AccessibleElement element;
    element.role = platform::AccessibleRole::button;
    element.name = node.accessibilityLabel.value_or(intentDisplayName(intent));
    element.area = {node.frame.x, node.frame.y, node.frame.width, node.frame.height};
    if (intent.type) element.description = std::string(intent.type->title);
    if (node.accessibilityToggle) {
        element.toggle = platform::AccessibleToggle{
            node.accessibilityToggle->kind == ui::AccessibilityToggleKind::pressed ? platform::AccessibleToggleKind::pressed
                                                                                   : platform::AccessibleToggleKind::checked,
            node.accessibilityToggle->state == ui::ToggleState::on};
    }
    // What it does names the control whatever it shows ("Play" and "Pause" are one button).
    element.focusKey = intentTapJSON(intent);
    // Without an activate function the element is listed but cannot be pressed. The closure copies
    // the press function, intent and frame, because the element may outlive the tree it was made
    // from.
    if (!node.disabled && press) {
        element.activate = [press, intent, frame = node.frame] { press(intent, frame); };
    }
    return element;
}

}  // namespace

std::vector<platform::AccessibleElement> accessibleElements(const std::shared_ptr<const ui::LaidOutTree>& tree,
                                                            const ButtonPress& press) {
    std::vector<platform::AccessibleElement> elements;
    if (!tree) return elements;
    // Intent types are compared by address, so the type is taken from a real no-op intent instead
    // of being matched by name.
    const platform::IntentType* doNothing = toIntent(OrvelNoOpIntent{}).type;
    for (std::size_t index = 0; index < tree->nodes.size();) {
        const ui::LaidOutNode& node = tree->nodes[index];
        platform::WindowRect area{node.frame.x, node.frame.y, node.frame.width, node.frame.height};
        if (node.kind == ui::NodeKind::button && node.intent) {
            // A layer that does nothing is no button to offer; the children are the button's own label.
            if (node.intent->type != doNothing) elements.push_back(buttonElement(node, press));
            // Jumps past the button's descendants. A button at index 5 with subtreeEnd 9 continues
            // at 9; the max guarantees progress, so a subtreeEnd of 0 continues at 6 instead of
            // looping forever.
            index = static_cast<std::size_t>(std::max<int>(node.subtreeEnd, static_cast<int>(index) + 1));
            continue;
        }
        if (node.kind == ui::NodeKind::text && node.text && !node.text->empty()) {
            elements.push_back({platform::AccessibleRole::label, *node.text, area, {}});
        }
        ++index;
    }
    return elements;
}

}  // namespace orvel::app
