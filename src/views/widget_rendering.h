#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/intents/app_intent.h"
#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/layout.h"
#include "ui/render.h"
#include "widget/now_playing_entry.h"

typedef struct _cairo cairo_t;

// The widget as a desktop host shows it: the root view laid out at the family's size, drawn
// inside the widget's rounded outline, and hit-tested like a tap.
namespace orvel {

// The widget's outline: continuous corners of this radius (points). Outside it, nothing is drawn.
inline constexpr double widgetCornerRadius = 22;

// The family's usual size on a desktop, in points.
ui::Size defaultWidgetSize(platform::WidgetFamily family);

// Laid out for drawing at `scale` device pixels per point: the artwork is decoded at the size the
// family draws it at that scale (at most platform::largestDrawnPictureSide).
ui::LaidOutTree layoutWidget(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, ui::Size size, Date now,
                             double scale = 2);

// The longest side, in device pixels, the family's layout at `size` and `scale` decodes its artwork at.
int artworkPictureSide(platform::WidgetFamily family, ui::Size size, double scale);

// Drawn at `scale` device pixels per point, transparent outside the widget's outline.
ui::RenderedFrame renderWidget(const ui::LaidOutTree& tree, double scale, Date now);

// The intent a tap at `point` (points) would run; nothing when it hits no button or a disabled
// one, or lies outside the widget's outline (its transparent corners).
std::optional<platform::Intent> widgetIntentForTap(const ui::LaidOutTree& tree, ui::Point point);

// Appends the widget's outline at `size` (points) to the context's path: what is drawn, and
// where a window of the widget takes the pointer.
void appendWidgetOutline(cairo_t* context, ui::Size size);

// {"intent":"<type>","parameters":{…}} with parameters in the intent's order.
std::string intentTapJSON(const platform::Intent& intent);

}  // namespace orvel
