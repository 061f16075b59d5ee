/*
 * Builds the screen for an inactive host from the widget background, a dimming layer and a centred
 * message. The message is chosen from the same click setting as the intent in clickActionIntent,
 * so the two switches have to change together or the text will promise something a tap does not
 * do.
 */
#include "views/host_not_running_view.h"

#include <string>

#include "views/widget_background.h"

namespace orvel {

std::string_view hostNotRunningMessage(OrvelWidgetClickAction clickAction) {
    switch (clickAction) {
        case OrvelWidgetClickAction::doNothing: return "Orvel is not running";
        case OrvelWidgetClickAction::openOrvel: return "Open Orvel";
        case OrvelWidgetClickAction::openPlayer: return "Open Spotify";
    }
    // A value outside the enumerators reads like doNothing, in line with the no-op intent it gets.
    return "Orvel is not running";
}

ui::View HostNotRunningView(const OrvelNowPlayingEntry& entry) {
    // Decodes at the default longest side; a caller that already holds the picture uses the other
    // form.
    return HostNotRunningView(entry, decodeArtworkPicture(entry.artworkData));
}

ui::View HostNotRunningView(const OrvelNowPlayingEntry& entry, const ArtworkPicture& picture) {
    using namespace ui;
    View message = text(std::string(hostNotRunningMessage(entry.clickAction)))
                       .font(Font::textStyle(TextStyle::headline).weight(FontWeight::semibold))
                       .foregroundColor(Color::white())
                       .multilineTextAlignment(TextAlignment::center)
                       .padding(Edge::all, 16)
                       .id("notRunning.message");
    // Layers run back to front, so the dimming darkens the background but leaves the message at
    // full white.
    return zstack(Alignment::center,
                  {
                      zstack(Alignment::center, {WidgetBackground(entry, picture)}),
                      color(Color::black(0.58)).id("notRunning.dimming"),
                      std::move(message),
                  })
        .allowsHitTesting(HitTesting::disabled)
        .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity})
        .containerBackground(color(Color::black()))
        .id("notRunning");
}

}  // namespace orvel
