/*
 * Stacks the caption, the title row, the artist, the album line and the progress block along the
 * leading edge. A part that does not apply becomes an empty view, so the stack's list keeps its
 * shape whatever the entry holds. The family selects the text styles and whether the album line
 * appears, while `now` is only handed on to the progress block.
 */
#include "views/information_block.h"

#include "views/family_rules.h"
#include "views/progress_block.h"
#include "views/save_toggle.h"

namespace orvel {

using namespace ui;

View LastPlayedCaption(const OrvelNowPlayingEntry& entry) {
    // Returning an empty view lets InformationBlock list the caption without checking the state
    // itself.
    if (entry.state != PlaybackSnapshot::State::idle) return emptyView();
    return text("Last played")
        .font(Font::textStyle(TextStyle::caption2).weight(FontWeight::semibold))
        .foregroundColor(Color::white(0.5))
        .id("lastPlayed");
}

View InformationBlock(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, Date now) {
    // Extra-large moves the title from title3 to title2, the artist from headline to title3 and
    // the album line from subheadline to body.
    const bool extraLarge = followsExtraLargeRules(family);
    // The frame around the title takes the spare width of the row, which keeps the save toggle at
    // the trailing edge however short the title is.
    View title = text(entry.title)
                     .font(Font::textStyle(extraLarge ? TextStyle::title2 : TextStyle::title3, FontDesign::rounded)
                               .weight(FontWeight::bold))
                     .lineLimit(1)
                     .minimumScaleFactor(trackTextMinimumScaleFactor)
                     .frame(FlexibleFrame{.maxWidth = infinity, .alignment = Alignment::leading})
                     .widgetAccentable()
                     .id("title");
    View titleRow = hstack(VerticalAlignment::center, 8, {std::move(title), SaveToggle(entry, family).value_or(emptyView())});

    View artist = text(entry.artist)
                      .font(Font::textStyle(extraLarge ? TextStyle::title3 : TextStyle::headline).weight(FontWeight::medium))
                      .foregroundColor(Color::white(0.72))
                      .lineLimit(1)
                      .minimumScaleFactor(trackTextMinimumScaleFactor)
                      .id("artist");

    View album = emptyView();
    // With the playlist name "Focus" and the album "Blue" the line reads "Focus"; with no playlist
    // name it reads "Blue".
    if (family != platform::WidgetFamily::systemMedium) {
        // A playlist name wins even when it is empty.
        album = text(entry.playlistName.value_or(entry.album))
                    .font(Font::textStyle(extraLarge ? TextStyle::body : TextStyle::subheadline))
                    .foregroundColor(Color::white(0.5))
                    .lineLimit(1)
                    .minimumScaleFactor(trackTextMinimumScaleFactor)
                    .id("album");
    }
    return vstack(HorizontalAlignment::leading, 4,
                  {
                      LastPlayedCaption(entry),
                      std::move(titleRow),
                      std::move(artist),
                      std::move(album),
                      ProgressBlockIfAvailable(entry, TimeLabels::shown, now),
                  })
        .id("information");
}

}  // namespace orvel
