#pragma once
#include <memory>

#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/view.h"
#include "views/artwork_view.h"
#include "widget/now_playing_entry.h"

// The active layout of each widget family, each with the widget's container background.
namespace orvel {

// What one render of a layout reads: the entry (shared, because geometry readers build their
// content later, during layout), its artwork decoded once, and the moment of the render.
struct LayoutInputs {
    std::shared_ptr<const OrvelNowPlayingEntry> entry;
    ArtworkPicture artwork;
    Date now;
};

// The longest side, in points, at which the family's layout at `size` draws a square artwork
// sharp: the card, or the small family's full-bleed picture. The background shows the same
// picture larger, but blurred so heavily that it needs no more of its detail.
double largestSharpArtworkSide(platform::WidgetFamily family, ui::Size size);

ui::View SmallLayout(const LayoutInputs& inputs);
ui::View MediumLayout(const LayoutInputs& inputs);
ui::View LargeLayout(const LayoutInputs& inputs);
// Also the layout of any family without one of its own.
ui::View ExtraLargeLayout(const LayoutInputs& inputs, platform::WidgetFamily family);

ui::View layoutForFamily(const LayoutInputs& inputs, platform::WidgetFamily family);

}  // namespace orvel
