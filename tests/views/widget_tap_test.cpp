/*
 * Checks which intent a tap at a given point of a laid-out widget yields. Points come from node
 * frames in the parsed dump, from fixed coordinates or from a scan of the rendered corners. They
 * all go through one helper, which hands them to the hit test and parses the resulting intent, so
 * hits are compared as JSON and a tap that runs nothing shows up as null.
 */
#include <gtest/gtest.h>

#include "views/widget_rendering.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

// A miss becomes a default-constructed Json, which is null. Indexing that null temporary with a
// key gives null again, so in a caller that reads ["intent"] a miss fails the comparison instead
// of throwing.
Json tapped(const ui::LaidOutTree& tree, ui::Point point) {
    std::optional<platform::Intent> intent = widgetIntentForTap(tree, point);
    return intent ? Json::parse(intentTapJSON(*intent)) : Json();
}

// The dump calls the intent's name "type", while the tap result calls it "intent". The button is
// const, so both keys must be present: operator[] on a const Json cannot insert a missing one.
Json expectedTap(const Json& button) {
    return Json{{"intent", button["intent"]["type"]}, {"parameters", button["intent"]["parameters"]}};
}

// An entry with every control: transport, save toggle, volume strip, device chip, six rows.
OrvelNowPlayingEntry everyControl() {
    OrvelNowPlayingEntry entry = richEntry();
    // One item more than the six rows expected below, so a layout that showed a seventh row would
    // fail the count.
    entry.upNext = queueItems(7);
    return entry;
}

TEST(WidgetTap, EveryEnabledButtonIsReachedAtItsCentre) {
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(everyControl(), family);
        std::vector<const Json*> buttons = ofKind(widget.dump, "button");
        std::size_t checked = 0;
        for (const Json* button : buttons) {
            // A button whose dump has no "disabled" key counts as enabled.
            if (button->value("disabled", false)) continue;
            if ((*button)["intent"]["type"] == "OrvelOpenAppIntent") continue;  // the click layer under everything
            Frame frame = frameOf(*button);
            ui::Point centre{frame.x + frame.width / 2, frame.y + frame.height / 2};
            EXPECT_EQ(tapped(widget.tree, centre), expectedTap(*button)) << button->at("intent").dump();
            ++checked;
        }
        // previous, play/pause, next, volume down and up; the save toggle outside the small family;
        // the chip and six rows where Up Next is shown.
        const std::size_t expected = family == WidgetFamily::systemSmall    ? 5
                                     : family == WidgetFamily::systemMedium ? 6
                                                                            : 6 + 1 + 6;
        // Without the count, a dump that had lost its buttons would pass, as the loop would have
        // nothing to compare. Large and extra large must reach 13.
        EXPECT_EQ(checked, expected);
    }
}

TEST(WidgetTap, ContentThatIsNoButtonPassesTheTapToTheClickAction) {
    OrvelNowPlayingEntry entry = everyControl();
    // The fixture's entry uses openOrvel, so a different action here shows that the intent follows
    // the entry's setting.
    entry.clickAction = OrvelWidgetClickAction::openPlayer;
    for (WidgetFamily family : allFamilies) {
        LaidOutWidget widget = layOut(entry, family);
        for (const char* region : {"title", "artist"}) {
            Frame frame = frameOf(*findId(widget.dump, region));
            Json tap = tapped(widget.tree, {frame.x + 4, frame.y + frame.height / 2});
            EXPECT_EQ(tap, (Json{{"intent", "OrvelOpenPlayerIntent"}, {"parameters", Json::object()}}))
                << familyName(family) << " " << region;
        }
        if (family != WidgetFamily::systemSmall) {
            Frame card = frameOf(*findId(widget.dump, "artworkSquare"));
            EXPECT_EQ(tapped(widget.tree, {card.x + card.width / 2, card.y + card.height / 2})["intent"],
                      "OrvelOpenPlayerIntent");
        }
    }
}

TEST(WidgetTap, IdleRowsAbsorbTheTapAndRunNothing) {
    OrvelNowPlayingEntry entry = everyControl();
    entry.state = PlaybackSnapshot::State::idle;
    for (WidgetFamily family : {WidgetFamily::systemLarge, WidgetFamily::systemExtraLarge}) {
        LaidOutWidget widget = layOut(entry, family);
        // Row 4 needs the longer queue of everyControl(); the three items of richEntry() would not
        // reach it.
        const Json* row = findId(widget.dump, "upNext.row.4");
        ASSERT_NE(row, nullptr);
        Frame frame = frameOf(*row);
        // The entry still carries a click action, so null means the row kept the tap. Had it
        // fallen through to the click layer, an intent would come back.
        EXPECT_TRUE(tapped(widget.tree, {frame.x + frame.width / 2, frame.y + frame.height / 2}).is_null())
            << familyName(family);
    }
}

TEST(WidgetTap, PointsOutsideTheWidgetRunNothing) {
    LaidOutWidget widget = layOut(everyControl(), WidgetFamily::systemMedium);
    // The last two points try the far edges: x = 364 and y = 170 must already count as outside at
    // the medium family's default size.
    for (ui::Point point : {ui::Point{-1, 10}, ui::Point{10, -0.5}, ui::Point{364, 10}, ui::Point{10, 170}}) {
        EXPECT_TRUE(tapped(widget.tree, point).is_null()) << point.x << "," << point.y;
    }
}

// Where the picture is transparent (its rounded corners) a tap reaches nothing; where it is drawn
// in full, a tap reaches the widget. Pixels on the anti-aliased edge may go either way.
TEST(WidgetTap, TheTransparentCornersTakeNoTap) {
    OrvelNowPlayingEntry entry = everyControl();
    entry.clickAction = OrvelWidgetClickAction::openOrvel;
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        // Rendered at one pixel per point, so the pixel indexes below serve directly as tap
        // coordinates.
        const ui::RenderedFrame frame = renderWidget(widget.tree, 1, renderNow());
        const int width = frame.pixelWidth();
        const int height = frame.pixelHeight();
        EXPECT_TRUE(tapped(widget.tree, {1, 1}).is_null());
        EXPECT_TRUE(tapped(widget.tree, {width - 1.0, 1}).is_null());
        EXPECT_TRUE(tapped(widget.tree, {1, height - 1.0}).is_null());
        EXPECT_TRUE(tapped(widget.tree, {width - 1.0, height - 1.0}).is_null());
        // The bottom edge between the corners must still take taps, which rules out a hit area
        // that is merely inset on all sides.
        EXPECT_EQ(tapped(widget.tree, {width / 2.0, height - 3.0})["intent"], "OrvelOpenAppIntent");

        int transparent = 0;
        const int corner = 36;  // past where the continuous corner starts bending (22 × 1.53)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Both halves must hold, which leaves a 36 × 36 square at each corner. With a
                // width of 364, x runs over 0 to 35 and 328 to 363.
                const bool inCorner = (x < corner || x >= width - corner) && (y < corner || y >= height - corner);
                if (!inCorner) continue;
                const std::uint8_t alpha = frame.pixel(x, y).alpha;
                // The tap goes to the middle of the pixel, (0.5, 0.5) for the first one, so that
                // it stands for the same area as the alpha value.
                const bool hit = !tapped(widget.tree, {x + 0.5, y + 0.5}).is_null();
                if (alpha == 0) {
                    ++transparent;
                    EXPECT_FALSE(hit) << "transparent at " << x << "," << y;
                } else if (alpha == 255) {
                    EXPECT_TRUE(hit) << "drawn at " << x << "," << y;
                }
            }
        }
        // A picture with square corners would leave the transparent branch untested. More than 160
        // such pixels are required, over 40 a corner on average.
        EXPECT_GT(transparent, 4 * 40);
    }
}

}  // namespace
}  // namespace orvel::testing_views
