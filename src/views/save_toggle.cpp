/*
 * Builds the save button for the current track, or nothing when there is no state to show. Two
 * early returns screen the entry; after them the saved flag picks the symbol, the spoken label and
 * the toggle state, so the three agree, and a press runs the toggleSaved intent.
 */
#include "views/save_toggle.h"

#include "intents/playback_intent.h"
#include "views/family_rules.h"

namespace orvel {

const ui::Color& savedStateGreen() {
    static const ui::Color green = ui::Color::sRGB(30.0 / 255, 215.0 / 255, 96.0 / 255, 1);
    return green;
}

std::optional<ui::View> SaveToggle(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family) {
    using namespace ui;
    using State = PlaybackSnapshot::State;
    if (entry.state != State::playing && entry.state != State::paused) return std::nullopt;
    // An empty optional means the saved state is unknown, which differs from false. Past this
    // line, dereferencing isSaved is valid.
    if (!entry.isSaved) return std::nullopt;

    // In palette mode the styles apply to the symbol's layers in order: black for the checkmark,
    // green for the disc.
    View face = *entry.isSaved ? symbol("checkmark.circle.fill")
                                     .symbolRenderingMode(SymbolRenderingMode::palette)
                                     .foregroundStyle(Color::black(), savedStateGreen())
                               : symbol("plus.circle").foregroundColor(Color::white(0.85));
    const TextStyle style = followsExtraLargeRules(family) ? TextStyle::title3 : TextStyle::headline;
    // Named for what a press does, to which track; checked while saved.
    std::string label;
    // An empty title gets its own wording so that no gap is read out. A saved track "Blue" gives
    // "Remove Blue from Library".
    if (*entry.isSaved) label = entry.title.empty() ? "Remove from Library" : "Remove " + entry.title + " from Library";
    else label = entry.title.empty() ? "Save to Library" : "Save " + entry.title;
    return intentButton(toIntent(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved}), std::move(face))
        .accessibilityLabel(std::move(label))
        .accessibilityToggle(AccessibilityToggleKind::checked, *entry.isSaved ? ToggleState::on : ToggleState::off)
        .font(Font::textStyle(style))
        .buttonStyle(ButtonStyle::plain)
        .shadow(Color::black(0.6), 2, 0, 0)
        .fixedSize()
        .id("saveToggle");
}

}  // namespace orvel
