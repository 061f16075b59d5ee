#include "views/artwork_view.h"

#include "platform/image/image_source.h"
#include "views/fallback_artwork.h"

namespace orvel {

std::shared_ptr<const ui::ImagePixels> decodeArtworkPicture(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(*bytes);
    if (!decoded) return nullptr;
    return std::make_shared<const ui::ImagePixels>(std::move(*decoded));
}

ui::View ArtworkView(const OrvelNowPlayingEntry& entry) {
    using namespace ui;
    std::shared_ptr<const ImagePixels> picture = decodeArtworkPicture(entry.artworkData);
    if (!picture) return FallbackArtwork();
    return image(std::move(picture))
        .resizable()
        .widgetAccentedRenderingMode(AccentedRenderingMode::fullColor)
        .scaledToFill()
        .id("artwork");
}

}  // namespace orvel
