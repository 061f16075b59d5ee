/*
 * Turns a queue item's thumbnail bytes into a picture decoded at a bounded size, or draws a
 * translucent square with a music note when decoding gives null.
 */
#include "views/queue_thumbnail.h"

#include "views/artwork_view.h"

namespace orvel {

namespace {

// Drawn 26 points square: 104 device pixels at the largest scale.
constexpr int queueThumbnailSide = 128;

}  // namespace

ui::View QueueThumbnail(const PlaybackSnapshot::QueueItem& item) {
    using namespace ui;
    // Scaling to fill can spill past a square frame when the picture is not square, so the caller
    // has to frame and clip the result.
    if (std::shared_ptr<const ImagePixels> picture = decodeArtworkPicture(item.thumbnailData, queueThumbnailSide)) {
        return image(std::move(picture))
            .resizable()
            .scaledToFill()
            .widgetAccentedRenderingMode(AccentedRenderingMode::fullColor)
            .id("queueThumbnail");
    }
    return fill(rectangle(), Color::white(0.12))
        .overlay(symbol("music.note").font(Font::system(10, FontWeight::semibold)).foregroundColor(Color::white(0.6)))
        .id("queueThumbnailPlaceholder");
}

}  // namespace orvel
