/*
 * Arranges the track's text, progress and transport controls into one column for each widget
 * family. SmallTextColumn stacks its own title and artist with a bar without time labels, while
 * TextColumn delegates the text to InformationBlock and varies the spacing, control size and
 * insets by family. Its three arrangements pass through fullWidthLeading, which gives them the
 * same width rule and id. `now` is only passed down, to the parts that work out the playback
 * position.
 */
#include "views/text_column.h"

#include "views/family_rules.h"
#include "views/glass_transport_controls.h"
#include "views/information_block.h"
#include "views/progress_block.h"
#include "views/up_next_section.h"

namespace orvel {

using namespace ui;
using platform::WidgetFamily;

namespace {

// The frame takes the full width offered, and `alignment` then decides where the controls sit in
// it. The trailing padding is applied first, so it counts as part of what is aligned: centred
// controls sit 2 points left of the true centre.
View transport(const OrvelNowPlayingEntry& entry, double size, HorizontalAlignment alignment) {
    return body(GlassTransportControls{entry.state, size})
        .padding(Edge::trailing, 4)
        .frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment{alignment, VerticalAlignment::center}});
}

// Expects a column that already has its padding. Framing comes last, so the insets lie inside the
// full width instead of adding to it.
View fullWidthLeading(View column) {
    return column.frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading}).id("textColumn");
}

}  // namespace

View SmallTextColumn(const OrvelNowPlayingEntry& entry, Date now) {
    View title = text(entry.title)
                     .font(Font::textStyle(TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold))
                     .lineLimit(1)
                     .minimumScaleFactor(trackTextMinimumScaleFactor)
                     .widgetAccentable()
                     .id("title");
    View artist = text(entry.artist)
                      .font(Font::textStyle(TextStyle::subheadline).weight(FontWeight::medium))
                      .lineLimit(1)
                      .minimumScaleFactor(trackTextMinimumScaleFactor)
                      .foregroundColor(Color::white(0.72))
                      .id("artist");
    // The order of the list is the order from top to bottom. White set on the whole stack is only
    // the default for its children: the artist keeps the 0.72 white set on it directly. Without
    // usable progress the bar's place holds an empty view.
    return vstack(HorizontalAlignment::leading, 8,
                  {
                      LastPlayedCaption(entry),
                      std::move(title),
                      std::move(artist),
                      ProgressBlockIfAvailable(entry, TimeLabels::hidden, now),
                      body(GlassTransportControls{entry.state, 26}).frame(FlexibleFrame{.maxWidth = infinity}),
                  })
        .foregroundColor(Color::white())
        .padding(Edge::all, 14)
        .id("textColumn");
}

View TextColumn(const OrvelNowPlayingEntry& entry, WidgetFamily family, Date now) {
    if (family == WidgetFamily::systemMedium) {
        // The flexible spacer, at least 4 points high, takes up the spare height between the
        // information and the controls, so the controls settle at the bottom of the column.
        return fullWidthLeading(vstack(HorizontalAlignment::leading, 5,
                                       {
                                           InformationBlock(entry, family, now),
                                           spacer(4),
                                           transport(entry, 24, HorizontalAlignment::center),
                                       })
                                    .foregroundColor(Color::white())
                                    .padding(Edge::leading, 4)
                                    .padding(Edge::trailing, 16)
                                    .padding(Edge::bottom, 12)
                                    .padding(Edge::top, 34));
    }
    if (family == WidgetFamily::systemLarge) {
        // There is no spacer here, so the controls follow the information block directly, at the
        // stack's spacing of 6 points.
        return fullWidthLeading(vstack(HorizontalAlignment::leading, 6,
                                       {
                                           InformationBlock(entry, family, now),
                                           transport(entry, 30, HorizontalAlignment::center),
                                       })
                                    .foregroundColor(Color::white())
                                    .padding(Edge::leading, 4)
                                    .padding(Edge::trailing, 16)
                                    .padding(Edge::bottom, 16)
                                    .padding(Edge::top, 40));
    }
    // Reached by every family not returned above. Up Next gets two columns and at most six items,
    // so three rows at most; the spacer above it absorbs spare height and keeps at least 8 points
    // between the two groups.
    return fullWidthLeading(
        vstack(HorizontalAlignment::leading, 10,
               {
                   vstack(HorizontalAlignment::leading, 6,
                          {InformationBlock(entry, family, now), transport(entry, 34, HorizontalAlignment::leading)}),
                   spacer(8),
                   vstack(HorizontalAlignment::leading, 7, {UpNextSection(entry, 2, 6)}),
               })
            .foregroundColor(Color::white())
            .padding(Edge::horizontal, 20)
            .padding(Edge::bottom, 20)
            .padding(Edge::top, 40));
}

}  // namespace orvel
