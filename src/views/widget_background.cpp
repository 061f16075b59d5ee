#include "views/widget_background.h"

#include "views/artwork_view.h"
#include "views/palette_overlay.h"

namespace orvel {

ui::View WidgetBackground(const OrvelNowPlayingEntry& entry) {
    const bool artworkFirst = entry.appearance == OrvelWidgetAppearance::artworkFirst;
    // Neutral dark never shows the picture: no need to decode it.
    return WidgetBackground(entry, artworkFirst ? decodeArtworkPicture(entry.artworkData) : nullptr);
}

ui::View WidgetBackground(const OrvelNowPlayingEntry& entry, const ArtworkPicture& picture) {
    using namespace ui;
    const bool artworkFirst = entry.appearance == OrvelWidgetAppearance::artworkFirst;
    if (artworkFirst) {
        if (picture) {
            return image(picture)
                .resizable()
                .scaledToFill()
                .blur(24, BlurOpacity::transparent)
                .overlay(PaletteOverlay(entry))
                // Pushes the blur's soft edges outside the widget.
                .scaleEffect(1.15)
                .id("widgetBackground");
        }
    }
    return color(Color::black(artworkFirst ? 0.42 : 0.88)).id("widgetBackground");
}

}  // namespace orvel
