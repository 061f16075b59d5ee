#include "views/artwork_card.h"

#include <algorithm>

#include "views/artwork_view.h"

namespace orvel {

ui::View ArtworkCard(const OrvelNowPlayingEntry& entry, double side, double inset) {
    return ArtworkCard(decodeArtworkPicture(entry.artworkData), side, inset);
}

ui::View ArtworkCard(const ArtworkPicture& picture, double side, double inset) {
    using namespace ui;
    // A widget too small for the inset gets an empty square rather than a negative one.
    const double square = std::max(0.0, side - 2 * inset);
    const Shape cardShape = roundedRectangle(14, CornerStyle::continuous);
    return ArtworkView(picture)
        .allowsHitTesting(HitTesting::disabled)
        .clipped()
        .scaledToFill()
        .frame(square, square)
        .clipShape(cardShape)
        .overlay(strokeBorder(cardShape, Color::white(0.12), 0.5))
        .shadow(Color::black(0.35), 8, 0, 4)
        .id("artworkSquare")
        .padding(Edge::all, inset)
        .id("artworkCard");
}

}  // namespace orvel
