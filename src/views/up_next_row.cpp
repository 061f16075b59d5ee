/*
 * Builds one queue cell as a button: thumbnail, title and subtitle form its label, and a press
 * runs a skip intent that carries the position. The position also goes into the id, which keeps
 * rows with equal titles apart.
 */
#include "views/up_next_row.h"

#include "intents/queue_open_intents.h"
#include "views/queue_thumbnail.h"

namespace orvel {

ui::View UpNextRow(const OrvelNowPlayingEntry& entry, std::int64_t position, const PlaybackSnapshot::QueueItem& item) {
    using namespace ui;
    // The trailing spacer stretches the row to the width of its cell, and the rectangular content
    // shape makes that empty stretch respond to a tap as well.
    View label = hstack(VerticalAlignment::center, 8,
                        {
                            QueueThumbnail(item).frame(26, 26).clipShape(roundedRectangle(5, CornerStyle::continuous)),
                            vstack(HorizontalAlignment::leading, 1,
                                   {
                                       text(item.title).lineLimit(1),
                                       text(item.subtitle).lineLimit(1).foregroundColor(Color::white(0.5)),
                                   }),
                            spacer(0),
                        })
                     .font(Font::textStyle(TextStyle::caption))
                     .foregroundColor(Color::white())
                     .contentShape(rectangle());
    const bool idle = entry.state == PlaybackSnapshot::State::idle;
    std::string accessibilityLabel = "Skip to " + item.title;
    // The subtitle is optional in the spoken label: "Skip to Blue by Ann" with one, "Skip to Blue"
    // without.
    if (!item.subtitle.empty()) accessibilityLabel += " by " + item.subtitle;
    return intentButton(toIntent(OrvelSkipToQueueItemIntent{position}), std::move(label))
        .accessibilityLabel(std::move(accessibilityLabel))
        .buttonStyle(ButtonStyle::plain)
        .disabled(idle ? ControlEnablement::disabled : ControlEnablement::enabled)
        .id("upNext.row." + std::to_string(position));
}

}  // namespace orvel
