#include "views/now_playing_view.h"

#include <memory>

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
    // The same decode gives the palette's thumbnail, which the background and overlay ask for next.
    if (showsPicture && entry.artworkData) artwork = decodeArtworkPicture(entry.artworkData, view.artworkPictureSide);
    View content = entry.isHostActive
                       ? layoutForFamily(LayoutInputs{std::make_shared<const OrvelNowPlayingEntry>(entry), artwork, now}, view.family)
                       : HostNotRunningView(entry, artwork);
    return zstack(Alignment::center, {ClickActionLayer(entry), std::move(content)});
}

}  // namespace orvel
