/*
 * Stacks the Up Next header, the grid of queue rows and a message for an empty queue. All three
 * slots are always passed to the outer stack; a part with nothing to show is an empty view or a
 * grid without rows. The queue is read in order from its front, and each row receives its own
 * index.
 */
#include "views/up_next_section.h"

#include <algorithm>

#include "views/device_chip.h"
#include "views/up_next_row.h"

namespace orvel {

ui::View UpNextSection(const OrvelNowPlayingEntry& entry, int columns, int maxItems) {
    using namespace ui;
    View header = hstack({
                             text("Up Next")
                                 .font(Font::textStyle(TextStyle::caption).weight(FontWeight::heavy))
                                 .foregroundColor(Color::white(0.95)),
                             spacer(8),
                             DeviceChip(entry).value_or(emptyView()),
                         })
                      .padding(Edge::bottom, 3)
                      .id("upNext.header");

    GridItem column = GridItem::flexible(10);
    column.spacing = 12;
    column.alignment = Alignment::leading;
    // At least one column is made, even for a count of zero or below, which would otherwise turn
    // into a huge size in the cast.
    std::vector<GridItem> gridColumns(static_cast<std::size_t>(std::max(columns, 1)), column);

    // Negative limits become 0 before the cast for the same reason. Eight queued items with a
    // limit of 6 give 6 rows; four give 4.
    const std::size_t shown = std::min(entry.upNext.size(), static_cast<std::size_t>(std::max(maxItems, 0)));
    std::vector<View> rows;
    rows.reserve(shown);
    for (std::size_t position = 0; position < shown; ++position) {
        // The index within entry.upNext is what the row's skip intent sends, so rows must not be
        // filtered or reordered here without keeping it.
        rows.push_back(UpNextRow(entry, static_cast<std::int64_t>(position), entry.upNext[position]));
    }
    View grid = lazyVGrid(std::move(gridColumns), HorizontalAlignment::leading, 7, std::move(rows)).id("upNext.grid");

    View emptyState = emptyView();
    if (entry.upNext.empty()) {
        // The device and its id are both optional, so each is tested before it is read; if either
        // is absent, the plain message is used.
        const bool thisComputer = entry.device && entry.device->id && *entry.device->id == thisComputerDeviceIdentifier;
        emptyState = text(thisComputer ? "Connect your Spotify app in Orvel Settings to see Up Next." : "Nothing queued")
                         .font(Font::textStyle(TextStyle::caption))
                         .foregroundColor(Color::white(0.5))
                         .id("upNext.empty");
    }
    return vstack(HorizontalAlignment::leading, 7, {std::move(header), std::move(grid), std::move(emptyState)})
        .id("upNext");
}

}  // namespace orvel
