/*
 * Checks the screen that replaces the player when the host is not active. The parameterised test
 * lays out each listed family, confirms that the message and the dimming are there and the
 * player's regions are gone, then asks widgetIntentForTap about points on that same tree. Text,
 * dimming and taps are therefore judged on one layout per family. A second test checks that the
 * message is centred.
 */
#include <gtest/gtest.h>

#include "views/widget_rendering.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

// A row ties the click action to both of its results: the text on the screen and the name of the
// intent a tap gives.
struct ClickCase {
    OrvelWidgetClickAction clickAction;
    const char* message;
    const char* intent;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ClickCase& value, std::ostream* os) { *os << platform::rawValue(value.clickAction); }

class HostNotRunningTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(HostNotRunningTest, EveryFamilyShowsTheMessageAndTapsRunTheClickAction) {
    const ClickCase& c = GetParam();
    OrvelNowPlayingEntry entry = richEntry();
    // The rest of the entry stays complete, so the regions missing below are missing because of
    // this flag alone.
    entry.isHostActive = false;
    entry.clickAction = c.clickAction;
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        const Json* screen = findId(widget.dump, "notRunning");
        ASSERT_NE(screen, nullptr);
        // The whole list is compared, so a second text on the screen would fail too.
        EXPECT_EQ(textsUnder(*screen), std::vector<std::string>{c.message});
        // Nothing of the active layout is shown.
        for (const char* region : {"title", "transport", "volumeStrip", "upNext", "artworkCard", "fullBleedArtwork"}) {
            EXPECT_EQ(findId(widget.dump, region), nullptr) << region;
        }
        const Json* dimming = findId(widget.dump, "notRunning.dimming");
        ASSERT_NE(dimming, nullptr);
        EXPECT_EQ(firstOfKind(*dimming, "color")->at("color"),
                  (Json{{"red", 0}, {"green", 0}, {"blue", 0}, {"opacity", 0.58}}));

        // The screen lets every tap through to the click-action layer, the message included.
        const ui::Size size = widget.tree.size;
        // Frames and tap points use the same widget coordinates, so the middle of this frame can
        // be tapped without conversion.
        const Frame message = frameOf(*findId(widget.dump, "notRunning.message"));
        // Near each edge too; the transparent corners take no tap (WidgetTap tests).
        for (ui::Point point : {ui::Point{size.width / 2, size.height / 2}, ui::Point{size.width / 2, 1},
                                ui::Point{1, size.height / 2}, ui::Point{size.width - 1, size.height / 2},
                                ui::Point{size.width / 2, size.height - 1},
                                ui::Point{message.x + message.width / 2, message.y + message.height / 2}}) {
            std::optional<platform::Intent> intent = widgetIntentForTap(widget.tree, point);
            // The doNothing case must yield an intent as well, its no-op one, so an empty result
            // is a failure for all three actions.
            ASSERT_TRUE(intent.has_value()) << point.x << "," << point.y;
            EXPECT_EQ(intent->type->name, c.intent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ClickActions, HostNotRunningTest,
                         ::testing::Values(ClickCase{OrvelWidgetClickAction::doNothing, "Orvel is not running", "OrvelNoOpIntent"},
                                           ClickCase{OrvelWidgetClickAction::openOrvel, "Open Orvel", "OrvelOpenAppIntent"},
                                           ClickCase{OrvelWidgetClickAction::openPlayer, "Open Spotify", "OrvelOpenPlayerIntent"}));

TEST(HostNotRunning, MessageStaysCentredInTheWidget) {
    OrvelNowPlayingEntry entry = richEntry();
    entry.isHostActive = false;
    for (WidgetFamily family : allFamilies) {
        LaidOutWidget widget = layOut(entry, family);
        Frame message = frameOf(*findId(widget.dump, "notRunning.message"));
        // Centres are compared, so the length of the message does not matter; half a unit of slack
        // is allowed each way.
        EXPECT_NEAR(message.x + message.width / 2, widget.tree.size.width / 2, 0.5) << familyName(family);
        EXPECT_NEAR(message.y + message.height / 2, widget.tree.size.height / 2, 0.5) << familyName(family);
    }
}

}  // namespace
}  // namespace orvel::testing_views
