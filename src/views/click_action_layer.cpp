/*
 * Maps the entry's click setting to an intent and puts it on a clear button that stretches over
 * the space it is offered.
 */
#include "views/click_action_layer.h"

#include "intents/queue_open_intents.h"

namespace orvel {

platform::Intent clickActionIntent(OrvelWidgetClickAction clickAction) {
    switch (clickAction) {
        case OrvelWidgetClickAction::doNothing: return toIntent(OrvelNoOpIntent{});
        case OrvelWidgetClickAction::openOrvel: return toIntent(OrvelOpenAppIntent{});
        case OrvelWidgetClickAction::openPlayer: return toIntent(OrvelOpenPlayerIntent{});
    }
    // Reached only by a value outside the enumerators, which then behaves like doNothing.
    return toIntent(OrvelNoOpIntent{});
}

ui::View ClickActionLayer(const OrvelNowPlayingEntry& entry) {
    using namespace ui;
    // The content shape makes the full rectangle tappable although nothing visible is drawn.
    View label = fill(rectangle(), Color::clear)
                     .contentShape(rectangle())
                     .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity});
    return intentButton(clickActionIntent(entry.clickAction), std::move(label))
        .buttonStyle(ButtonStyle::plain)
        .id(std::string(clickActionLayerIdentifier));
}

}  // namespace orvel
