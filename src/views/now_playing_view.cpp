#include "views/now_playing_view.h"

#include "views/click_action_layer.h"
#include "views/host_not_running_view.h"
#include "views/now_playing_layouts.h"

namespace orvel {

ui::View body(const OrvelNowPlayingView& view, Date now) {
    using namespace ui;
    View content = view.entry.isHostActive ? layoutForFamily(view.entry, view.family, now) : HostNotRunningView(view.entry);
    return zstack(Alignment::center, {ClickActionLayer(view.entry), std::move(content)});
}

}  // namespace orvel
