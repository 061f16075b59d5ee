/*
 * Takes an entry from data to pixels and taps. layoutWidget builds the root view and lays it out
 * into a tree; renderWidget draws that tree and widgetIntentForTap looks up a point in it, so what
 * is seen and what is pressed share one layout. intentTapJSON then writes the found intent as
 * text. The corner radius is the same constant in layout, drawing and outline, and the three have
 * to stay equal.
 */
#include "views/widget_rendering.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/system/json_writer.h"
#include "ui/hit_test.h"
#include "ui/shape_path.h"
#include "views/now_playing_layouts.h"
#include "views/now_playing_view.h"

namespace orvel {

ui::Size defaultWidgetSize(platform::WidgetFamily family) {
    switch (family) {
        case platform::WidgetFamily::systemSmall: return {170, 170};
        case platform::WidgetFamily::systemMedium: return {364, 170};
        case platform::WidgetFamily::systemLarge: return {364, 382};
        // Both cases leave the switch for the shared size below, so an unrecognised family is
        // sized as extra-large.
        case platform::WidgetFamily::systemExtraLarge:
        case platform::WidgetFamily::other: break;
    }
    return {748, 382};
}

int artworkPictureSide(platform::WidgetFamily family, ui::Size size, double scale) {
    const double side = std::ceil(largestSharpArtworkSide(family, size) * scale);
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.
    if (!(side >= 1)) return 1;
    // The limit is applied while the value is still a double, because converting one too large for
    // int is undefined. A side of 150.2 points at scale 2 is 300.4, rounded up to 301 pixels.
    return static_cast<int>(std::min<double>(side, platform::largestDrawnPictureSide));
}

ui::LaidOutTree layoutWidget(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, ui::Size size, Date now,
                             double scale) {
    // The scale matters here only for the artwork's decoding size; the layout itself is in points.
    // Drawing the tree later at a larger scale would stretch a picture decoded for the smaller
    // one.
    ui::View root = body(OrvelNowPlayingView{family, entry, artworkPictureSide(family, size, scale)}, now);
    return ui::layoutView(root, size, ui::LayoutOptions{.containerCornerRadius = widgetCornerRadius});
}

ui::RenderedFrame renderWidget(const ui::LaidOutTree& tree, double scale, Date now) {
    ui::RenderOptions options;
    options.scale = scale;
    options.now = now;
    options.containerBackground = ui::ContainerBackgroundDrawing::draw;
    options.clipToContainerShape = true;
    options.containerCornerRadius = widgetCornerRadius;
    return ui::renderTree(tree, options);
}

std::optional<platform::Intent> widgetIntentForTap(const ui::LaidOutTree& tree, ui::Point point) {
    // Outside the outline there is nothing to tap, whatever a child's frame may spill over.
    return ui::intentForTap(tree, point);
}

// Only adds to the current path, starting at the origin; filling, clipping or clearing the path is
// left to the caller.
void appendWidgetOutline(cairo_t* context, ui::Size size) {
    ui::appendRoundedRectPath(context, {0, 0, size.width, size.height}, widgetCornerRadius, ui::CornerStyle::continuous);
}

std::string intentTapJSON(const platform::Intent& intent) {
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "intent");
    // An intent without a type is written with an empty name, so the key is present either way.
    json::writeString(writer, intent.type ? intent.type->name : std::string_view{});
    json::writeKey(writer, "parameters");
    json::beginObject(writer);
    for (const platform::IntentParameterValue& parameter : intent.parameters) {
        json::writeKey(writer, parameter.name);
        // Integers stay JSON numbers; any other value is read as a string.
        if (const auto* number = std::get_if<std::int64_t>(&parameter.value)) {
            json::writeInt64(writer, *number);
        } else {
            json::writeString(writer, std::get<std::string>(parameter.value));
        }
    }
    json::endObject(writer);
    json::endObject(writer);
    // The writer is moved from here and must not be used afterwards. If finishing yields nothing,
    // the result is the text null, which is still valid JSON.
    std::optional<Bytes> text = json::finishJson(std::move(writer));
    return text ? std::string(platform::asText(*text)) : std::string("null");
}

}  // namespace orvel
