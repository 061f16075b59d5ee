/*
 * Checks the queue section of the widget: which families show it, what it says when the queue is
 * empty, and how queued items become rows in a two-column grid. The tests set the entry's queue,
 * and where needed its device or state, lay out one or both of the families that have the section,
 * and read the JSON dump. Each row is a button whose index parameter is its position in the queue,
 * so row order and intent have to agree.
 */
#include <gtest/gtest.h>

#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

using State = PlaybackSnapshot::State;
using Device = PlaybackSnapshot::Device;

// The families whose layout contains the section. Tests that dereference its nodes loop over
// these, as the lookups return null elsewhere.
constexpr WidgetFamily upNextFamilies[] = {WidgetFamily::systemLarge, WidgetFamily::systemExtraLarge};

TEST(UpNext, OnlyTheLargeFamiliesShowIt) {
    for (WidgetFamily family : allFamilies) {
        const bool shown = family == WidgetFamily::systemLarge || family == WidgetFamily::systemExtraLarge;
        LaidOutWidget widget = layOut(richEntry(), family);
        // Compares presence with the expected flag, so a family that gains the section by mistake
        // fails as well as one that loses it.
        EXPECT_EQ(findId(widget.dump, "upNext") != nullptr, shown) << familyName(family);
        if (shown) {
            EXPECT_EQ(textsUnder(*findId(widget.dump, "upNext.header")).front(), "Up Next");
        }
    }
}

TEST(UpNext, EmptyQueueExplainsItself) {
    struct Case {
        std::optional<Device> device;
        const char* message;
    };
    // The variants below copy this device and change only the id, so the name, type and volume
    // fields cannot be what selects the message.
    const Device thisComputer{.id = "orvel.local", .name = "This Mac", .type = "Computer", .supportsVolume = true, .volumePercent = std::nullopt};
    Device otherCase = thisComputer;
    otherCase.id = "Orvel.local";
    Device longer = thisComputer;
    // The trailing space makes the id longer than the match, which catches a comparison by prefix.
    longer.id = "orvel.local ";
    Device withoutId = thisComputer;
    withoutId.id.reset();
    // Only an exact id match gives the settings hint. A different case, extra characters, a
    // missing id or no device at all falls back to the general message.
    const Case cases[] = {
        {std::nullopt, "Nothing queued"},
        {thisComputer, "Connect your Spotify app in Orvel Settings to see Up Next."},
        {otherCase, "Nothing queued"},
        {longer, "Nothing queued"},
        {withoutId, "Nothing queued"},
    };
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.upNext.clear();
        entry.device = c.device;
        for (WidgetFamily family : upNextFamilies) {
            LaidOutWidget widget = layOut(entry, family);
            const Json* empty = findId(widget.dump, "upNext.empty");
            ASSERT_NE(empty, nullptr) << familyName(family);
            EXPECT_EQ(textsUnder(*empty), std::vector<std::string>{c.message});
            // The grid node is still there when the queue is empty; it just holds no row buttons.
            EXPECT_TRUE(ofKind(*findId(widget.dump, "upNext.grid"), "button").empty());
        }
    }
}

// The device id alone must not bring up the hint: the message also needs an empty queue, and the
// fixture entry has three items.
TEST(UpNext, QueuedItemsWithThisComputerShowRowsAndNoMessage) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.device->id = "orvel.local";
    LaidOutWidget widget = layOut(entry, WidgetFamily::systemLarge);
    EXPECT_EQ(findId(widget.dump, "upNext.empty"), nullptr);
    // The device chip is not shown when playback is on this computer.
    EXPECT_EQ(findId(widget.dump, "deviceChip"), nullptr);
    EXPECT_EQ(ofKind(*findId(widget.dump, "upNext.grid"), "button").size(), 3u);
}

TEST(UpNext, SevenItemsShowTheFirstSixInThreeRowsOfTwo) {
    OrvelNowPlayingEntry entry = richEntry();
    // One more than the grid holds, so the cut after six is exercised.
    entry.upNext = queueItems(7);
    for (WidgetFamily family : upNextFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        const Json* grid = findId(widget.dump, "upNext.grid");
        std::vector<const Json*> rows = ofKind(*grid, "button");
        // The loop indexes back into this list, so a wrong count has to stop the test here.
        ASSERT_EQ(rows.size(), 6u);
        const Frame gridFrame = frameOf(*grid);
        for (std::size_t position = 0; position < rows.size(); ++position) {
            const Json& row = *rows[position];
            // The index is zero-based and has to be a number in the dump, not text.
            EXPECT_EQ(row.at("intent"), (Json{{"type", "OrvelSkipToQueueItemIntent"},
                                              {"parameters", {{"index", static_cast<int>(position)}}}}));
            EXPECT_EQ(textsUnder(row), (std::vector<std::string>{"Song " + std::to_string(position),
                                                                  "Artist " + std::to_string(position)}));
            Frame frame = frameOf(row);
            // Rows fill from left to right and then downwards: 0 and 1 share the first line, 2 and
            // 3 the second, 4 and 5 the third.
            const bool firstColumn = position % 2 == 0;
            // Two equal columns 12 apart, each cell leading-aligned in its column.
            const double columnWidth = (gridFrame.width - 12) / 2;
            // For a grid 312 wide, each column is 150 and the second one starts 162 from the
            // grid's left edge.
            EXPECT_NEAR(frame.x, gridFrame.x + (firstColumn ? 0 : columnWidth + 12), 1e-6);
            // Two positions back is the cell directly above in the same column, which must end
            // before this one begins.
            if (position >= 2) {
                EXPECT_GT(frame.y, frameOf(*rows[position - 2]).maxY());
            }
            // Cells on one line share their top edge, even if their contents differ.
            if (!firstColumn) {
                EXPECT_DOUBLE_EQ(frame.y, frameOf(*rows[position - 1]).y);
            }
        }
        // The last line has to fit inside the widget rather than run past its bottom edge.
        EXPECT_LE(frameOf(*rows.back()).maxY(), widget.tree.size.height);
        // Identifiers count from zero, so the seventh item would be row 6.
        EXPECT_EQ(findId(widget.dump, "upNext.row.6"), nullptr);
    }
}

TEST(UpNext, OneItemSitsInTheFirstColumn) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.upNext = queueItems(1);
    LaidOutWidget widget = layOut(entry, WidgetFamily::systemLarge);
    const Json* grid = findId(widget.dump, "upNext.grid");
    std::vector<const Json*> rows = ofKind(*grid, "button");
    ASSERT_EQ(rows.size(), 1u);
    // A lone item keeps its column and is not centred across the grid.
    EXPECT_DOUBLE_EQ(frameOf(*rows[0]).x, frameOf(*grid).x);
}

TEST(UpNext, RowsAreDisabledOnlyWhileIdle) {
    for (State state : {State::playing, State::paused, State::idle, State::unavailable}) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.state = state;
        for (WidgetFamily family : upNextFamilies) {
            LaidOutWidget widget = layOut(entry, family);
            std::vector<const Json*> rows = ofKind(*findId(widget.dump, "upNext.grid"), "button");
            ASSERT_EQ(rows.size(), 3u);
            for (const Json* row : rows) {
                // The dump may leave the key out, which counts as enabled. An unavailable player
                // keeps its rows enabled; only idle turns them off.
                EXPECT_EQ(row->value("disabled", false), state == State::idle)
                    << familyName(family) << " " << platform::rawValue(state);
            }
        }
    }
}

TEST(UpNext, ThumbnailOrPlaceholder) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.upNext = queueItems(3);
    entry.upNext[0].thumbnailData = solidPNG(8, 8, 0, 200, 80);
    // Having bytes is not enough: data that cannot be decoded as an image must give the same
    // placeholder as no thumbnail. Item 2 is left as queueItems made it.
    entry.upNext[1].thumbnailData = platform::bytesFromText("not an image");
    LaidOutWidget widget = layOut(entry, WidgetFamily::systemLarge);
    const char* expected[] = {"queueThumbnail", "queueThumbnailPlaceholder", "queueThumbnailPlaceholder"};
    for (int position = 0; position < 3; ++position) {
        const Json* row = findId(widget.dump, "upNext.row." + std::to_string(position));
        ASSERT_NE(row, nullptr);
        const Json* thumbnail = findId(*row, expected[position]);
        ASSERT_NE(thumbnail, nullptr) << position;
        Frame frame = frameOf(*thumbnail);
        // The placeholder has the same 26-point square as a real thumbnail, so the texts beside it
        // do not move when an image is missing.
        EXPECT_DOUBLE_EQ(frame.width, 26);
        EXPECT_DOUBLE_EQ(frame.height, 26);
        // Position 0 shows a picture, so only the two placeholders have a symbol to check.
        if (position > 0) {
            EXPECT_EQ(firstOfKind(*thumbnail, "symbol")->at("symbol"), "music.note");
            EXPECT_DOUBLE_EQ(firstOfKind(*thumbnail, "symbol")->at("fontSize").get<double>(), 10);
        }
    }
}

TEST(UpNext, LongTitlesStayOnOneLineInsideTheirCell) {
    OrvelNowPlayingEntry entry = richEntry();
    // Two items share one line of the grid, so the second cell's left edge is the limit that the
    // long texts of the first must respect.
    entry.upNext = queueItems(2);
    entry.upNext[0].title = "An Exceedingly Long Queue Item Title That Goes On And On";
    entry.upNext[0].subtitle = "A Subtitle That Is Also Much Too Long For Its Cell";
    for (WidgetFamily family : upNextFamilies) {
        LaidOutWidget widget = layOut(entry, family);
        const Json* first = findId(widget.dump, "upNext.row.0");
        const Json* second = findId(widget.dump, "upNext.row.1");
        std::vector<const Json*> texts = ofKind(*first, "text");
        // The title and the subtitle, both of which are held to one line.
        ASSERT_EQ(texts.size(), 2u);
        for (const Json* text : texts) {
            // A single line of 13 stays under the limit of 20, while two lines would take 26.
            EXPECT_LT(frameOf(*text).height, 2 * 10.0) << familyName(family);  // caption: one line of 13
            EXPECT_LE(frameOf(*text).maxX(), frameOf(*second).x) << familyName(family);
        }
    }
}

}  // namespace
}  // namespace orvel::testing_views
