#pragma once
#include "platform/image/remembered_images.h"
#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The widget's root view: the click-action layer under either the family's layout or, while
// the host application is not active, the not-running screen.
struct OrvelNowPlayingView {
    platform::WidgetFamily family = platform::WidgetFamily::systemSmall;  // from the environment
    OrvelNowPlayingEntry entry;
    // The longest side, in device pixels, the artwork is decoded at: what the family draws at its scale.
    int artworkPictureSide = platform::largestDrawnPictureSide;
    friend bool operator==(const OrvelNowPlayingView&, const OrvelNowPlayingView&) = default;
};

// A pure function of the view's fields and `now`, the moment the entry is rendered.
ui::View body(const OrvelNowPlayingView& view, Date now);

}  // namespace orvel
