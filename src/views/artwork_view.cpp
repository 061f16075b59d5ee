#include "views/artwork_view.h"

#include <deque>
#include <mutex>

#include "platform/image/image_source.h"
#include "views/fallback_artwork.h"

namespace orvel {

namespace {

// The pictures decoded last, by their bytes: a widget process renders the same artwork and queue
// thumbnails again and again (every family, every refresh), and decoding them is a good part of
// a render. The pixels are immutable and shared, so handing out the same picture is safe on any
// thread. Bounded in count and in pixel bytes (the newest is always kept).
constexpr std::size_t keptPictures = 16;
constexpr std::size_t keptPixelBytes = 4u << 20;

struct KeptPicture {
    Bytes bytes;
    ArtworkPicture picture;
};

struct RecentPictures {
    std::mutex mutex;
    std::deque<KeptPicture> pictures;  // newest first
};

RecentPictures& recentPictures() {
    static RecentPictures* recent = new RecentPictures();
    return *recent;
}

ArtworkPicture decodeUncached(const Bytes& bytes) {
    // In Cairo's byte order the renderer draws straight from these pixels, without a copy.
    std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(bytes, platform::PixelLayout::cairoArgb32);
    if (!decoded) return nullptr;
    return std::make_shared<const ui::ImagePixels>(std::move(*decoded));
}

}  // namespace

ArtworkPicture decodeArtworkPicture(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    RecentPictures& recent = recentPictures();
    {
        std::lock_guard lock(recent.mutex);
        for (auto kept = recent.pictures.begin(); kept != recent.pictures.end(); ++kept) {
            if (kept->bytes != *bytes) continue;
            ArtworkPicture picture = kept->picture;
            if (kept != recent.pictures.begin()) {
                KeptPicture moved = std::move(*kept);
                recent.pictures.erase(kept);
                recent.pictures.push_front(std::move(moved));
            }
            return picture;
        }
    }
    ArtworkPicture picture = decodeUncached(*bytes);
    if (!picture) return nullptr;
    std::lock_guard lock(recent.mutex);
    recent.pictures.push_front({*bytes, picture});
    std::size_t pixelBytes = 0;
    std::size_t count = 0;
    for (auto kept = recent.pictures.begin(); kept != recent.pictures.end(); ++kept, ++count) {
        pixelBytes += kept->picture->pixels.size();
        if (count > 0 && (count >= keptPictures || pixelBytes > keptPixelBytes)) {
            recent.pictures.erase(kept, recent.pictures.end());
            break;
        }
    }
    return picture;
}

void forgetDecodedPictures() {
    RecentPictures& recent = recentPictures();
    std::lock_guard lock(recent.mutex);
    recent.pictures.clear();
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
