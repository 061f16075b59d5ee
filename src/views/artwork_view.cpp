#include "views/artwork_view.h"

#include "platform/image/image_source.h"
#include "views/fallback_artwork.h"

namespace orvel {

ArtworkPicture decodeArtworkPicture(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(*bytes);
    if (!decoded) return nullptr;
    // In Cairo's byte order the renderer draws straight from these pixels, without a copy.
    platform::convertToCairoArgb32(*decoded);
    return std::make_shared<const ui::ImagePixels>(std::move(*decoded));
}

ui::View ArtworkView(const OrvelNowPlayingEntry& entry) { return ArtworkView(decodeArtworkPicture(entry.artworkData)); }

ui::View ArtworkView(const ArtworkPicture& picture) {
    using namespace ui;
    if (!picture) return FallbackArtwork();
    return image(picture)
        .resizable()
        .widgetAccentedRenderingMode(AccentedRenderingMode::fullColor)
        .scaledToFill()
        .id("artwork");
}

}  // namespace orvel
