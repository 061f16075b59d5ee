/*
 * Chooses and assembles the layout for a widget family. layoutForFamily passes the inputs to one
 * builder, which combines the artwork with a text column and wraps the result in the container
 * background. Outside the small family, the content is built in a geometry reader because the
 * card's side comes from the offered height, and the volume strip is laid over the finished
 * layout. Card and background share one decoded picture, so a changed inset or proportion in a
 * builder must be repeated in largestSharpArtworkSide.
 */
#include "views/now_playing_layouts.h"

#include <algorithm>

#include "views/artwork_card.h"
#include "views/full_bleed_artwork.h"
#include "views/text_column.h"
#include "views/up_next_section.h"
#include "views/volume_strip.h"
#include "views/widget_background.h"

namespace orvel {

using namespace ui;
using platform::WidgetFamily;

namespace {

// Dereferences the entry, so the inputs must carry a non-null pointer.
View withContainerBackground(View layout, const LayoutInputs& inputs) {
    return layout.containerBackground(zstack(Alignment::center, {WidgetBackground(*inputs.entry, inputs.artwork)}),
                                      ContainerBackgroundPlacement::widget, Alignment::center);
}

// The strip in the top trailing corner, over the whole layout.
View withVolumeOverlay(View layout, const OrvelNowPlayingEntry& entry, WidgetFamily family, double padding) {
    // The padding goes on the strip, not the layout, so showing the strip never moves the content
    // below it.
    std::optional<View> strip = VolumeStrip(entry, family);
    if (!strip) return layout;
    return layout.overlay(strip->padding(Edge::all, padding), Alignment::topTrailing);
}

}  // namespace

// Mirrors the card sides and the full-bleed frame below.
double largestSharpArtworkSide(WidgetFamily family, Size size) {
    switch (family) {
        // The picture fills a frame that may not be square, so the longer side decides: 170 by 160
        // gives 170.
        case WidgetFamily::systemSmall: return std::max(size.width, size.height);
        case WidgetFamily::systemMedium: return std::max(0.0, size.height - 2 * 12);
        // The card gets half the height, less its inset on both sides: a height of 380 gives 190 -
        // 28 = 162.
        case WidgetFamily::systemLarge: return std::max(0.0, size.height * 0.5 - 2 * 14);
        case WidgetFamily::systemExtraLarge:
        case WidgetFamily::other: break;
    }
    // Families that use ExtraLargeLayout end up here, with its inset of 16: a height of 380 gives
    // 348.
    return std::max(0.0, size.height - 2 * 16);
}

View SmallLayout(const LayoutInputs& inputs) {
    const OrvelNowPlayingEntry& entry = *inputs.entry;
    std::optional<View> strip = VolumeStrip(entry, WidgetFamily::systemSmall);
    // The stack aligns its layers to the bottom, so the strip needs a frame as large as the widget
    // to reach the top trailing corner.
    View stripLayer = strip ? strip->frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topTrailing})
                                  .padding(Edge::all, 12)
                            : emptyView();
    // The strip sits between the artwork and the text, so the text column is drawn over it if they
    // meet.
    View layout = zstack(Alignment::bottom,
                         {FullBleedArtwork(inputs.artwork), std::move(stripLayer), SmallTextColumn(entry, inputs.now)});
    return withContainerBackground(std::move(layout), inputs).id("layout.small");
}

View MediumLayout(const LayoutInputs& inputs) {
    // Captures the inputs by value because the closure runs later, during layout, when the
    // caller's reference may be gone; the copy shares the entry through its pointer.
    View reader = geometryReader([inputs](Size offered) {
        const double h = offered.height;
        return hstack(VerticalAlignment::center, 0,
                      {ArtworkCard(inputs.artwork, h, 12), TextColumn(*inputs.entry, WidgetFamily::systemMedium, inputs.now)});
    });
    // The 12 here equals the card's inset, so the strip and the card keep the same margin.
    return withVolumeOverlay(withContainerBackground(std::move(reader), inputs), *inputs.entry, WidgetFamily::systemMedium, 12)
        .id("layout.medium");
}

View LargeLayout(const LayoutInputs& inputs) {
    View reader = geometryReader([inputs](Size offered) {
        const double h = offered.height;
        // Fixing the row at half the height matches the side given to the card, whose padding is
        // already included in that half.
        View topRow = hstack(VerticalAlignment::center, 0,
                             {ArtworkCard(inputs.artwork, h * 0.5, 14),
                              TextColumn(*inputs.entry, WidgetFamily::systemLarge, inputs.now)})
                          .frame(std::nullopt, h * 0.5)
                          .id("topRow");
        // The flexible frame takes the height that the fixed top row leaves, and topLeading keeps
        // a short list at the top of it.
        View upNextArea = vstack(HorizontalAlignment::leading, 7, {UpNextSection(*inputs.entry, 2, 6)})
                              .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                              .padding(Edge::horizontal, 16)
                              .padding(Edge::top, 12)
                              .padding(Edge::bottom, 18)
                              .id("upNextArea");
        return vstack(HorizontalAlignment::center, 0, {std::move(topRow), std::move(upNextArea)});
    });
    return withVolumeOverlay(withContainerBackground(std::move(reader), inputs), *inputs.entry, WidgetFamily::systemLarge, 14)
        .id("layout.large");
}

View ExtraLargeLayout(const LayoutInputs& inputs, WidgetFamily family) {
    View reader = geometryReader([inputs, family](Size offered) {
        const double h = offered.height;
        return hstack(VerticalAlignment::top, 0,
                      {ArtworkCard(inputs.artwork, h, 16), TextColumn(*inputs.entry, family, inputs.now)});
    });
    return withVolumeOverlay(withContainerBackground(std::move(reader), inputs), *inputs.entry, family, 16)
        .id("layout.extraLarge");
}

View layoutForFamily(const LayoutInputs& inputs, WidgetFamily family) {
    switch (family) {
        case WidgetFamily::systemSmall: return SmallLayout(inputs);
        case WidgetFamily::systemMedium: return MediumLayout(inputs);
        case WidgetFamily::systemLarge: return LargeLayout(inputs);
        case WidgetFamily::systemExtraLarge:
        case WidgetFamily::other: break;
    }
    // The actual family is passed on, so the text column and the strip can still tell `other` from
    // systemExtraLarge.
    return ExtraLargeLayout(inputs, family);
}

}  // namespace orvel
