#include "views/full_bleed_artwork.h"

#include "views/artwork_view.h"

namespace orvel {

ui::View FullBleedArtwork(const OrvelNowPlayingEntry& entry) {
    return FullBleedArtwork(decodeArtworkPicture(entry.artworkData));
}

ui::View FullBleedArtwork(const ArtworkPicture& picture) {
    using namespace ui;
    // The minimum of 0 makes the frame take exactly the widget's size: with only a maximum, a
    // picture wider than it is tall would widen the frame (fill overflows the proposal) and with
    // it the whole small layout, pushing the text column past the widget's edges.
    View artwork = ArtworkView(picture)
                       .allowsHitTesting(HitTesting::disabled)
                       .clipped()
                       .scaledToFill()
                       .frame(FlexibleFrame{.minWidth = 0, .maxWidth = infinity, .minHeight = 0, .maxHeight = infinity})
                       .clipShape(containerRelativeShape())
                       .id("fullBleedArtwork");
    View scrim = gradient(linearGradient({Color::black(0.24), Color::black(0.82)}, UnitPoint::top, UnitPoint::bottom))
                     .id("scrim");
    return group({std::move(artwork), std::move(scrim)});
}

}  // namespace orvel
