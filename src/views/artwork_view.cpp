#include "views/artwork_view.h"

#include <mutex>

#include "platform/image/image_source.h"
#include "views/fallback_artwork.h"

namespace orvel {

namespace {

// The last picture decoded, by its bytes: a widget process renders the same artwork again and
// again (every family, every refresh), and decoding it is a good part of a render. The pixels
// are immutable and shared, so handing out the same picture is safe on any thread.
struct LastPicture {
    std::mutex mutex;
    Bytes bytes;
    ArtworkPicture picture;
};

LastPicture& lastPicture() {
    static LastPicture* last = new LastPicture();
    return *last;
}

ArtworkPicture decodeUncached(const Bytes& bytes) {
    std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(bytes);
    if (!decoded) return nullptr;
    // In Cairo's byte order the renderer draws straight from these pixels, without a copy.
    platform::convertToCairoArgb32(*decoded);
    return std::make_shared<const ui::ImagePixels>(std::move(*decoded));
}

}  // namespace

ArtworkPicture decodeArtworkPicture(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    LastPicture& last = lastPicture();
    {
        std::lock_guard lock(last.mutex);
        if (last.picture && last.bytes == *bytes) return last.picture;
    }
    ArtworkPicture picture = decodeUncached(*bytes);
    if (!picture) return nullptr;
    std::lock_guard lock(last.mutex);
    last.bytes = *bytes;
    last.picture = picture;
    return picture;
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
