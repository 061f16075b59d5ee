/*
 * Checks the playback buttons and the save toggle of the laid-out widget: which ones appear, their
 * intents and symbols, and their sizes and positions. The tests alter a copy of the fixture entry,
 * lay it out and look nodes up by identifier in the JSON dump. One test walks the laid-out tree
 * itself, because it needs content transitions and subtree ranges. Expected geometry is derived
 * from one size per family, or from the frames of neighbouring nodes.
 */
#include <gtest/gtest.h>

#include "views/click_action_layer.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

using State = PlaybackSnapshot::State;

// Gives a readable marker instead of dereferencing null when the node holds no symbol. The node
// itself must exist, so callers look it up first.
std::string symbolOf(const Json& node) {
    const Json* symbol = firstOfKind(node, "symbol");
    return symbol ? symbol->at("symbol").get<std::string>() : "<none>";
}

TEST(TransportControls, ButtonsAndSymbolsPerState) {
    struct Case {
        State state;
        std::vector<std::string> actions;
        const char* playSymbol;
    };
    const std::vector<std::string> three{"previous", "togglePlayback", "next"};
    // Only the idle state drops the skip buttons; an unavailable player keeps all three. The pause
    // symbol belongs to playing alone.
    const Case cases[] = {{State::playing, three, "pause.fill"},
                          {State::paused, three, "play.fill"},
                          {State::unavailable, three, "play.fill"},
                          {State::idle, {"togglePlayback"}, "play.fill"}};
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.state = c.state;
        for (WidgetFamily family : allFamilies) {
            SCOPED_TRACE(familyName(family) + " " + std::string(platform::rawValue(c.state)));
            LaidOutWidget widget = layOut(entry, family);
            const Json* row = findId(widget.dump, "transport");
            // Has to stop the test, since the row is dereferenced below.
            ASSERT_NE(row, nullptr);
            std::vector<std::string> actions;
            for (const Json* button : ofKind(*row, "button")) {
                EXPECT_EQ(button->at("intent").at("type"), "OrvelPlaybackIntent");
                actions.push_back(button->at("intent").at("parameters").at("action").get<std::string>());
            }
            // Comparing whole lists checks the number and order of the buttons as well as their
            // actions, so an extra or swapped button fails.
            EXPECT_EQ(actions, c.actions);
            EXPECT_EQ(symbolOf(*findId(*row, "transport.togglePlayback")), c.playSymbol);
            // When idle the skip buttons are absent, and looking up their symbols would
            // dereference null.
            if (c.state != State::idle) {
                EXPECT_EQ(symbolOf(*findId(*row, "transport.previous")), "backward.fill");
                EXPECT_EQ(symbolOf(*findId(*row, "transport.next")), "forward.fill");
            }
        }
    }
}

// A window fades the play/pause symbol and tells the click-action layer from the controls by
// what the laid-out tree says of them, not by their text or size.
TEST(TransportControls, ThePlaySymbolAloneIsReplacedAndTheClickLayerIsKnownByItsId) {
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(richEntry(), family);
        std::vector<std::string> replaced;
        std::vector<ui::NodeKind> clickLayers;
        // Must be a reference into the vector: the index below comes from the node's address,
        // which would be meaningless for a copy.
        for (const ui::LaidOutNode& node : widget.tree.nodes) {
            if (node.contentTransition == ui::ContentTransition::symbolEffectReplace) {
                // The nodes lie in one flat array with each subtree contiguous, and subtreeEnd is
                // the index just past the last descendant. The loop begins at the node itself, so
                // a transition set directly on a symbol is found too.
                for (int inner = static_cast<int>(&node - widget.tree.nodes.data()); inner < node.subtreeEnd; ++inner) {
                    const auto& symbol = widget.tree.nodes[static_cast<std::size_t>(inner)].symbolName;
                    if (symbol) replaced.push_back(*symbol);
                }
            }
            if (node.identifier == std::string(clickActionLayerIdentifier)) clickLayers.push_back(node.kind);
        }
        // One entry means that no other symbol carries the transition and that it is not set twice
        // on nested nodes, which would collect the same symbol again. The symbol is the pause one
        // because the fixture entry is playing.
        EXPECT_EQ(replaced, std::vector<std::string>{"pause.fill"});
        // Exactly one node may carry the identifier, and it has to be a button.
        EXPECT_EQ(clickLayers, std::vector<ui::NodeKind>{ui::NodeKind::button});
    }
}

TEST(TransportControls, DimensionsFollowTheFamilysSize) {
    struct Case {
        WidgetFamily family;
        double size;
    };
    // One number per family fixes the whole row. For 26, the skip buttons are 26 square, the play
    // button is 31.2, the gaps are 7.8, and the symbols are 9.88 and 10.92.
    const Case cases[] = {{WidgetFamily::systemSmall, 26},
                          {WidgetFamily::systemMedium, 24},
                          {WidgetFamily::systemLarge, 30},
                          {WidgetFamily::systemExtraLarge, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(familyName(c.family));
        LaidOutWidget widget = layOut(richEntry(), c.family);
        Frame previous = frameOf(*findId(widget.dump, "transport.previous"));
        Frame play = frameOf(*findId(widget.dump, "transport.togglePlayback"));
        Frame next = frameOf(*findId(widget.dump, "transport.next"));
        EXPECT_DOUBLE_EQ(previous.width, c.size);
        EXPECT_DOUBLE_EQ(previous.height, c.size);
        // Products such as 1.2 * 26 are not exact in binary, hence a tolerance here and an exact
        // comparison for the plain size.
        EXPECT_NEAR(play.width, 1.2 * c.size, 1e-9);
        EXPECT_NEAR(play.height, 1.2 * c.size, 1e-9);
        // Gaps are measured from edge to edge, so the larger play button does not eat into them.
        EXPECT_NEAR(play.x - previous.maxX(), 0.3 * c.size, 1e-9);
        EXPECT_NEAR(next.x - play.maxX(), 0.3 * c.size, 1e-9);
        // Centred on one line.
        EXPECT_NEAR(previous.y + previous.height / 2, play.y + play.height / 2, 1e-9);
        const Json* skipSymbol = firstOfKind(*findId(widget.dump, "transport.previous"), "symbol");
        const Json* playSymbol = firstOfKind(*findId(widget.dump, "transport.togglePlayback"), "symbol");
        EXPECT_NEAR(skipSymbol->at("fontSize").get<double>(), 0.38 * c.size, 1e-9);
        EXPECT_NEAR(playSymbol->at("fontSize").get<double>(), 0.42 * c.size, 1e-9);
    }
}

TEST(TransportControls, RowIsCentredExceptInTheExtraLargeFamily) {
    for (WidgetFamily family : allFamilies) {
        LaidOutWidget widget = layOut(richEntry(), family);
        Frame row = frameOf(*findId(widget.dump, "transport"));
        Frame column = frameOf(*findId(widget.dump, "textColumn"));
        // May be null; the centring check below then measures from the column's own padding.
        const Json* information = findId(widget.dump, "information");
        if (family == WidgetFamily::systemExtraLarge) {
            // In this family the row starts at the leading edge of the information block.
            EXPECT_DOUBLE_EQ(row.x, frameOf(*information).x);
        } else {
            // Centred in the width it has (the column less its paddings, and the row's own trailing 4).
            const double left = information ? frameOf(*information).x : column.x + 14;
            // With a column ending at 300, the usable width ends at 286 in the small family and at
            // 280 in the others.
            const double right = family == WidgetFamily::systemSmall ? column.maxX() - 14 : column.maxX() - 16 - 4;
            // Centred means that the space left over on both sides is equal, whatever the row's
            // width.
            EXPECT_NEAR(row.x - left, right - row.maxX(), 1e-6) << familyName(family);
        }
    }
}

TEST(SaveToggle, ConditionsAndFaces) {
    struct Case {
        State state;
        // Unset means the saved state is not known, which hides the toggle; false still shows it,
        // with the plus face.
        std::optional<bool> isSaved;
        WidgetFamily family;
        const char* symbol;  // nullptr: no toggle
        double fontSize;
    };
    // The toggle needs a playing or paused track, a known saved state and a family other than
    // small. Each row with a null symbol breaks just one of these conditions.
    const Case cases[] = {
        {State::playing, true, WidgetFamily::systemExtraLarge, "checkmark.circle.fill", 15},  // title3
        {State::paused, false, WidgetFamily::systemMedium, "plus.circle", 13},                // headline
        {State::playing, false, WidgetFamily::systemLarge, "plus.circle", 13},
        {State::playing, std::nullopt, WidgetFamily::systemLarge, nullptr, 0},
        {State::idle, true, WidgetFamily::systemLarge, nullptr, 0},
        {State::unavailable, true, WidgetFamily::systemMedium, nullptr, 0},
        {State::playing, true, WidgetFamily::systemSmall, nullptr, 0},
    };
    for (const Case& c : cases) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.state = c.state;
        entry.isSaved = c.isSaved;
        LaidOutWidget widget = layOut(entry, c.family);
        const Json* toggle = findId(widget.dump, "saveToggle");
        SCOPED_TRACE(familyName(c.family) + " " + std::string(platform::rawValue(c.state)));
        if (!c.symbol) {
            EXPECT_EQ(toggle, nullptr);
            continue;
        }
        ASSERT_NE(toggle, nullptr);
        const Json* symbol = firstOfKind(*toggle, "symbol");
        EXPECT_EQ(symbol->at("symbol"), c.symbol);
        EXPECT_DOUBLE_EQ(symbol->at("fontSize").get<double>(), c.fontSize);
        const Json* button = firstOfKind(*toggle, "button");
        // Both faces send the same action, so the intent does not say whether the track is being
        // saved or removed.
        EXPECT_EQ(button->at("intent").at("parameters").at("action"), "toggleSaved");
        // Safe to dereference, as the rows that expect a symbol have a saved state set.
        if (*c.isSaved) {
            // A black check on the saved-state green disc.
            EXPECT_EQ(symbol->at("color"), (Json{{"red", 0}, {"green", 0}, {"blue", 0}, {"opacity", 1}}));
            const Json& disc = symbol->at("secondaryColor");
            // The dump holds colour channels as fractions of 1, so the 8-bit values are divided by
            // 255.
            EXPECT_DOUBLE_EQ(disc.at("red").get<double>(), 30.0 / 255);
            EXPECT_DOUBLE_EQ(disc.at("green").get<double>(), 215.0 / 255);
            EXPECT_DOUBLE_EQ(disc.at("blue").get<double>(), 96.0 / 255);
            EXPECT_DOUBLE_EQ(disc.at("opacity").get<double>(), 1);
        } else {
            // The unsaved face is told apart by opacity and symbol; it has no disc to check.
            EXPECT_DOUBLE_EQ(symbol->at("color").at("opacity").get<double>(), 0.85);
        }
        // At the trailing end of the title row.
        EXPECT_GE(frameOf(*toggle).x, frameOf(*findId(widget.dump, "title")).maxX());
    }
}

}  // namespace
}  // namespace orvel::testing_views
