/*
 * Checks which button a tap reaches in a laid-out view tree, and with what intent. Three of the
 * tests share the tree built by widget(), whose rows sit at fixed heights so that a point picks
 * out one situation; the others lay out a single button. hitTest reports the button under a point
 * even when it is disabled, intentForTap gives an intent for enabled ones, and allButtons lists
 * them without a point.
 */
#include <gtest/gtest.h>

#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

platform::IntentType intentType(std::string_view name) {
    platform::IntentType type;
    type.name = name;
    type.title = name;
    return type;
}
// Intents point at these objects and the tests compare the addresses, so the types must outlive
// every tree and may not be replaced by equal copies.
const platform::IntentType clickType = intentType("ClickIntent");
const platform::IntentType playType = intentType("PlayIntent");
const platform::IntentType rowType = intentType("RowIntent");

platform::Intent intentOf(const platform::IntentType& type, std::int64_t index = 0) {
    return platform::Intent{&type, {{"index", index}}};
}

// Turns a hit into text, so that a miss, a hit and a disabled hit compare as strings and a failure
// names the button that was found.
std::string tapped(const LaidOutTree& tree, Point point) {
    std::optional<ButtonHit> hit = hitTest(tree, point);
    if (!hit) return "nothing";
    std::string name(hit->intent.type->name);
    if (hit->disabled) name += " (disabled)";
    return name;
}

// A widget-like tree: a transparent full-size click layer under content with its own buttons.
LaidOutTree widget(ControlEnablement rowEnablement) {
    // The fill is clear, so the content shape is what makes the layer take taps; the infinite
    // maximums stretch it over the whole 200 by 200 widget.
    View clickLayer = intentButton(intentOf(clickType), View(fill(rectangle(), Color::clear)).contentShape(rectangle())
                                                              .frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity}));
    // The symbol's frame is 40 by 40 but the background is a circle of radius 20 around (20, 50).
    // The point (2, 32) is about 25 away from that centre, inside the frame yet outside the
    // circle.
    View play = intentButton(intentOf(playType), symbol("play.fill").font(Font::system(12)).frame(40, 40)
                                                     .background(fill(circle(), Color::white())));
    // The coloured square covers x 0 to 20 and the rest of the row is empty space. A tap at x = 90
    // therefore hits only through the content shape. The index 4 lets a test see that the
    // parameters come along with the hit.
    View row = intentButton(intentOf(rowType, 4), hstack(VerticalAlignment::center, 8, {
                                                      color(Color::white()).frame(20, 20),
                                                      spacer(0),
                                                  }).contentShape(rectangle()))
                   .disabled(rowEnablement)
                   .frame(100, 20);
    View content = vstack(HorizontalAlignment::leading, 0, {
        text("Title").font(Font::system(20)).frame(100, 30, Alignment::topLeading),  // y 0…30
        play,                                                                         // y 30…70
        row,                                                                          // y 70…90
        hstack(VerticalAlignment::center, 0, {                                        // y 90…110
            intentButton(intentOf(playType), color(Color::white()).frame(20, 20)),
            spacer(20),
            intentButton(intentOf(playType), color(Color::white()).frame(20, 20)),
        }),
        zstack({intentButton(intentOf(playType), color(Color::white()).frame(20, 20)),  // y 110…130
                color(Color::black(0.5)).frame(20, 20).allowsHitTesting(HitTesting::disabled)}),
        color(Color::white()).frame(20, 20).allowsHitTesting(HitTesting::disabled),  // y 130…150
    }).frame(200, 200, Alignment::topLeading);
    // The click layer comes first and so lies at the back: it gets just the taps that nothing in
    // the content takes.
    return layoutView(zstack({clickLayer, content}), {200, 200});
}

TEST(HitTestTest, FrontmostButtonTakesThePoint) {
    LaidOutTree tree = widget(ControlEnablement::enabled);
    struct Case {
        std::string name;
        Point point;
        std::string expected;
    } cases[] = {
        {"text is not a button: the tap reaches the click layer", {10, 10}, "ClickIntent"},
        {"a button above the click layer", {20, 50}, "PlayIntent"},
        {"a circle's corner lets the tap through", {2, 32}, "ClickIntent"},
        {"a content shape makes the whole row hit, spacer included", {90, 80}, "RowIntent"},
        {"a gap between buttons is dead", {30, 100}, "ClickIntent"},
        {"the buttons beside the gap", {5, 100}, "PlayIntent"},
        {"an overlay with hit testing off lets the button below take it", {10, 120}, "PlayIntent"},
        {"content with hit testing off lets the tap through", {10, 140}, "ClickIntent"},
        {"empty space", {150, 180}, "ClickIntent"},
        {"outside the widget", {250, 10}, "nothing"},
    };
    // The gap case at x = 30 lies past the first 20-wide button, and its tap falls through to the
    // click layer like one on empty space. Only the point outside the 200 by 200 root finds
    // nothing.
    for (const Case& test : cases) {
        EXPECT_EQ(tapped(tree, test.point), test.expected) << test.name;
    }
    std::optional<platform::Intent> intent = intentForTap(tree, {90, 80});
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->type, &rowType);
    EXPECT_EQ(platform::parameterValue(*intent, "index"), platform::IntentValue{std::int64_t{4}});
}

// A disabled row still takes the tap instead of passing it to the click layer behind: hitTest
// returns the row marked as disabled, while intentForTap returns nothing.
TEST(HitTestTest, DisabledButtonAbsorbsTheTapWithoutAnIntent) {
    LaidOutTree tree = widget(ControlEnablement::disabled);
    EXPECT_EQ(tapped(tree, {90, 80}), "RowIntent (disabled)");
    EXPECT_FALSE(intentForTap(tree, {90, 80}));
    // Disabling is limited to the row, so the click layer in the same tree still yields its
    // intent.
    EXPECT_EQ(intentForTap(tree, {10, 10})->type, &clickType);
}

TEST(HitTestTest, AnOuterDisablingWinsOverAnInnerEnabling) {
    View button = intentButton(intentOf(playType), color(Color::white())).disabled(ControlEnablement::enabled);
    LaidOutTree tree = layoutView(button.disabled(), {50, 50});
    EXPECT_TRUE(hitTest(tree, {25, 25})->disabled);
}

// Scaling leaves the layout size at 20 by 20, so the outer frame centres the unscaled button; hit
// testing has to apply the scale about its centre to match the drawing.
TEST(HitTestTest, ScaledContentIsHitWhereItIsDrawn) {
    View button = intentButton(intentOf(playType), color(Color::white()).frame(20, 20)).scaleEffect(2).frame(100, 100);
    LaidOutTree tree = layoutView(button, {100, 100});
    EXPECT_EQ(tapped(tree, {32, 50}), "PlayIntent");  // outside the unscaled 40…60, inside the scaled 30…70
    EXPECT_EQ(tapped(tree, {28, 50}), "nothing");
}

// The order is that of drawing: the click layer, play, the row, the two buttons around the gap,
// then the one under the overlay, six in all. Disabled buttons stay in the list.
TEST(HitTestTest, ButtonsAreListedBackToFrontWithTheirFramesAndIntents) {
    LaidOutTree tree = widget(ControlEnablement::disabled);
    std::vector<ButtonHit> buttons = allButtons(tree);
    ASSERT_EQ(buttons.size(), 6u);
    EXPECT_EQ(buttons[0].intent.type, &clickType);
    EXPECT_EQ(buttons[0].frame, (Rect{0, 0, 200, 200}));
    EXPECT_EQ(buttons[1].frame, (Rect{0, 30, 40, 40}));
    EXPECT_EQ(buttons[2].intent.type, &rowType);
    EXPECT_TRUE(buttons[2].disabled);
    EXPECT_FALSE(buttons[1].disabled);
}

}  // namespace
}  // namespace orvel::ui
