/*
 * Builds the playback row from a state and a size. Each button is a face drawn here and passed to
 * playbackButton, which attaches the intent, the spoken label and an id. The state decides whether
 * the skip buttons appear and which face the middle button wears; a press runs an intent and
 * changes nothing in this code directly.
 */
#include "views/glass_transport_controls.h"

#include "intents/playback_intent.h"

namespace orvel {
namespace {

using namespace ui;

// The id ends in the action's raw value, so renaming a raw value also changes the button's id.
View playbackButton(OrvelPlaybackAction action, View face, std::string accessibilityLabel) {
    return intentButton(toIntent(OrvelPlaybackIntent{action}), std::move(face))
        .accessibilityLabel(std::move(accessibilityLabel))
        .buttonStyle(ButtonStyle::plain)
        .id(std::string("transport.").append(platform::rawValue(action)));
}

// Translucent glass disc with a white glyph.
View skipButton(OrvelPlaybackAction action, const char* symbolName, const char* accessibilityLabel, double size) {
    // At size 40 this is a 15.2-point glyph in a 40-point disc.
    View face = symbol(symbolName)
                    .font(Font::system(0.38 * size, FontWeight::semibold))
                    .foregroundColor(Color::white())
                    .frame(size, size)
                    .background(fill(circle(), Color::white(0.16)))
                    .overlay(strokeBorder(circle(), Color::white(0.18), 0.5));
    return playbackButton(action, std::move(face), accessibilityLabel);
}

View playPauseButton(PlaybackSnapshot::State state, double size) {
    // Any state but playing, unavailable included, shows the play face; the action is
    // togglePlayback either way.
    const bool playing = state == PlaybackSnapshot::State::playing;
    const char* symbolName = playing ? "pause.fill" : "play.fill";
    // At size 40 the disc is 48 points across with a 16.8-point glyph, which sets it apart from
    // the skip discs beside it.
    View face = symbol(symbolName)
                    .contentTransition(ContentTransition::symbolEffectReplace)
                    .font(Font::system(0.42 * size, FontWeight::bold))
                    .foregroundColor(Color::black())
                    .frame(1.2 * size, 1.2 * size)
                    .background(fill(circle(), Color::white()))
                    .shadow(Color::black(0.3), 4, 0, 2);
    // Named for what a press does; held in while playing.
    return playbackButton(OrvelPlaybackAction::togglePlayback, std::move(face), playing ? "Pause" : "Play")
        .accessibilityToggle(AccessibilityToggleKind::pressed, playing ? ToggleState::on : ToggleState::off);
}

}  // namespace

View body(const GlassTransportControls& controls) {
    // Only idle drops the skip buttons; they stay while the state is unavailable.
    const bool skipping = controls.state != PlaybackSnapshot::State::idle;
    return hstack(VerticalAlignment::center, 0.3 * controls.size,
                  {
                      skipping ? skipButton(OrvelPlaybackAction::previous, "backward.fill", "Previous Track", controls.size) : emptyView(),
                      playPauseButton(controls.state, controls.size),
                      skipping ? skipButton(OrvelPlaybackAction::next, "forward.fill", "Next Track", controls.size) : emptyView(),
                  })
        .buttonStyle(ButtonStyle::plain)
        .widgetAccentable()
        .id("transport");
}

}  // namespace orvel
