#include "views/now_playing_view.h"

#include <memory>

#include "artwork/artwork_palette_cache.h"
#include "platform/dispatch/concurrent_queue.h"
#include "views/click_action_layer.h"
#include "views/host_not_running_view.h"
#include "views/now_playing_layouts.h"

namespace orvel {

ui::View body(const OrvelNowPlayingView& view, Date now) {
    using namespace ui;
    const OrvelNowPlayingEntry& entry = view.entry;
    // Decoded once per render: the artwork card (or full-bleed layer) and the background show
    // the same picture. The not-running screen in neutral dark shows none.
    const bool showsPicture = entry.isHostActive || entry.appearance == OrvelWidgetAppearance::artworkFirst;
    ArtworkPicture artwork;
    if (showsPicture && entry.artworkData) {
        // Decoding the picture is the longest step here: it runs beside the palette's extraction,
        // which the background and overlay ask for next.
        platform::DispatchGroup decoding;
        platform::dispatchAsync(decoding, [&] { artwork = decodeArtworkPicture(entry.artworkData); });
        cachedArtworkPalette(entry.artworkData);
        platform::wait(decoding);
    }
    View content = entry.isHostActive
                       ? layoutForFamily(LayoutInputs{std::make_shared<const OrvelNowPlayingEntry>(entry), artwork, now}, view.family)
                       : HostNotRunningView(entry, artwork);
    return zstack(Alignment::center, {ClickActionLayer(entry), std::move(content)});
}

}  // namespace orvel
