#include "views/now_playing_layouts.h"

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

View withContainerBackground(View layout, const OrvelNowPlayingEntry& entry) {
    return layout.containerBackground(zstack(Alignment::center, {WidgetBackground(entry)}),
                                      ContainerBackgroundPlacement::widget, Alignment::center);
}

// The strip in the top trailing corner, over the whole layout.
View withVolumeOverlay(View layout, const OrvelNowPlayingEntry& entry, WidgetFamily family, double padding) {
    std::optional<View> strip = VolumeStrip(entry, family);
    if (!strip) return layout;
    return layout.overlay(strip->padding(Edge::all, padding), Alignment::topTrailing);
}

}  // namespace

View SmallLayout(const OrvelNowPlayingEntry& entry, Date now) {
    std::optional<View> strip = VolumeStrip(entry, WidgetFamily::systemSmall);
    View stripLayer = strip ? strip->frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topTrailing})
                                  .padding(Edge::all, 12)
                            : emptyView();
    View layout = zstack(Alignment::bottom, {FullBleedArtwork(entry), std::move(stripLayer), SmallTextColumn(entry, now)});
    return withContainerBackground(std::move(layout), entry).id("layout.small");
}

View MediumLayout(const OrvelNowPlayingEntry& entry, Date now) {
    View reader = geometryReader([entry, now](Size offered) {
        const double h = offered.height;
        return hstack(VerticalAlignment::center, 0,
                      {ArtworkCard(entry, h, 12), TextColumn(entry, WidgetFamily::systemMedium, now)});
    });
    return withVolumeOverlay(withContainerBackground(std::move(reader), entry), entry, WidgetFamily::systemMedium, 12)
        .id("layout.medium");
}

View LargeLayout(const OrvelNowPlayingEntry& entry, Date now) {
    View reader = geometryReader([entry, now](Size offered) {
        const double h = offered.height;
        View topRow = hstack(VerticalAlignment::center, 0,
                             {ArtworkCard(entry, h * 0.5, 14), TextColumn(entry, WidgetFamily::systemLarge, now)})
                          .frame(std::nullopt, h * 0.5)
                          .id("topRow");
        View upNextArea = vstack(HorizontalAlignment::leading, 7, {UpNextSection(entry, 2, 6)})
                              .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                              .padding(Edge::horizontal, 16)
                              .padding(Edge::top, 12)
                              .padding(Edge::bottom, 18)
                              .id("upNextArea");
        return vstack(HorizontalAlignment::center, 0, {std::move(topRow), std::move(upNextArea)});
    });
    return withVolumeOverlay(withContainerBackground(std::move(reader), entry), entry, WidgetFamily::systemLarge, 14)
        .id("layout.large");
}

View ExtraLargeLayout(const OrvelNowPlayingEntry& entry, WidgetFamily family, Date now) {
    View reader = geometryReader([entry, family, now](Size offered) {
        const double h = offered.height;
        return hstack(VerticalAlignment::top, 0, {ArtworkCard(entry, h, 16), TextColumn(entry, family, now)});
    });
    return withVolumeOverlay(withContainerBackground(std::move(reader), entry), entry, family, 16).id("layout.extraLarge");
}

View layoutForFamily(const OrvelNowPlayingEntry& entry, WidgetFamily family, Date now) {
    switch (family) {
        case WidgetFamily::systemSmall: return SmallLayout(entry, now);
        case WidgetFamily::systemMedium: return MediumLayout(entry, now);
        case WidgetFamily::systemLarge: return LargeLayout(entry, now);
        case WidgetFamily::systemExtraLarge:
        case WidgetFamily::other: break;
    }
    return ExtraLargeLayout(entry, family, now);
}

}  // namespace orvel
