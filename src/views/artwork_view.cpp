#include "views/artwork_view.h"

#include "platform/image/remembered_images.h"
#include "ui/image_cache.h"
#include "views/fallback_artwork.h"

namespace orvel {

ArtworkPicture decodeArtworkPicture(const std::optional<Bytes>& bytes, int longestSide) {
    // Absent and empty bytes return here, before the remembered images are consulted.
    if (!bytes || bytes->empty()) return nullptr;
    // Remembered by the bytes, with the palette's thumbnail from the same decode.
    std::shared_ptr<const platform::RememberedImage> remembered = platform::rememberedImage(*bytes, longestSide);
    return remembered ? remembered->picture : nullptr;
}

void forgetDecodedPictures(platform::FreedPictureMemory memory) { platform::forgetRememberedImages(memory); }

void forgetUnusedDecodedPictures() {
    platform::forgetUnusedRememberedImages();
    // Their reduced copies were kept for as long as they lived.
    ui::forgetReducedCopiesOfGonePictures();
}

ui::View ArtworkView(const OrvelNowPlayingEntry& entry) { return ArtworkView(decodeArtworkPicture(entry.artworkData)); }

ui::View ArtworkView(const ArtworkPicture& picture) {
    using namespace ui;
    // The fallback comes back under its own id, so "artwork" marks only a real picture.
    if (!picture) return FallbackArtwork();
    return image(picture)
        .resizable()
        .widgetAccentedRenderingMode(AccentedRenderingMode::fullColor)
        .scaledToFill()
        .id("artwork");
}

}  // namespace orvel
