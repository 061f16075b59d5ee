#include <gtest/gtest.h>

#include "ui/layout.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using testing::onlyText;

// A bold one-line text of 15 points that may shrink to 0.72 of that, 10.8 points.
View title(const std::string& content) {
    return text(content).font(Font::textStyle(TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold)).lineLimit(1).minimumScaleFactor(0.72);
}

TEST(TextLayoutTest, OneLineShrinksToItsMinimumScaleBeforeItIsCut) {
    const std::string content = "Bohemian Rhapsody (Remastered 2011)";
    const Size ideal = sizeThatFits(title(content), {});
    // The widths offered below are fractions of this one, so a text that measured as almost
    // nothing would make the cases meaningless.
    ASSERT_GT(ideal.width, 100);

    struct Case {
        std::string name;
        double widthFactor;  // of the ideal width
        // Width follows font size closely, so the scale equals the width factor until it reaches
        // the floor. At 0.5 it stays at 0.72 and the rest of the text is cut.
        double expectedScale;
        bool cut;
    } cases[] = {
        {"fits", 1.2, 1, false},
        {"shrinks", 0.85, 0.85, false},
        {"nearTheMinimum", 0.74, 0.74, false},
        {"thenCuts", 0.5, 0.72, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const double offered = ideal.width * test.widthFactor;
        LaidOutTree tree = layoutView(title(content).frame(offered, std::nullopt, Alignment::leading), {offered, 100});
        const LaidOutNode& node = onlyText(tree);
        // Allows 0.3 points either way, since glyph widths need not scale exactly with the size.
        // The next check has no such slack: the floor of 10.8 holds.
        EXPECT_NEAR(*node.fontSize, 15 * test.expectedScale, 15 * 0.02);
        EXPECT_GE(*node.fontSize, 15 * 0.72 - 1e-9);
        EXPECT_LE(node.frame.width, offered + 1e-6);
        EXPECT_EQ(*node.text, content);  // the tree keeps the whole string
        EXPECT_EQ(node.truncated, test.cut);
        if (test.cut) {
            // A cut line should use up the offer, ending less than about one glyph short of it.
            EXPECT_NEAR(node.frame.width, offered, 1.5);
        }
        // The line is as tall as the font actually used.
        EXPECT_LT(node.frame.height, ideal.height * (test.expectedScale + 0.05));
    }
    // Probed at zero, the text answers about the width of an ellipsis.
    EXPECT_LT(sizeThatFits(title(content), {0.0, std::nullopt}).width, 15);
}

// A probe with no width at all is answered from the full size, without laying the text out at
// its smallest: its height must still be the line's at that size, as a width too narrow for
// even the smallest size (which is laid out) reports it.
TEST(TextLayoutTest, AZeroWidthProbeIsAsTallAsTheSmallestLine) {
    const View typefaces[] = {
        title("Bohemian Rhapsody (Remastered 2011)"),
        text("Queen").font(Font::textStyle(TextStyle::subheadline).weight(FontWeight::medium)).lineLimit(1).minimumScaleFactor(0.72),
        text("Living Room").font(Font::textStyle(TextStyle::caption).weight(FontWeight::semibold)).lineLimit(1).minimumScaleFactor(0.5),
        text("Ünïcødé ÅÉÎ").font(Font::textStyle(TextStyle::largeTitle, FontDesign::serif)).lineLimit(1).minimumScaleFactor(0.8),
    };
    for (const View& view : typefaces) {
        const Size probed = sizeThatFits(view, {0.0, std::nullopt});
        const Size narrowest = sizeThatFits(view, {0.5, std::nullopt});
        EXPECT_EQ(probed.width, 0);
        EXPECT_NEAR(probed.height, narrowest.height, 0.01);
    }
}

TEST(TextLayoutTest, WrapsAtWordsAndReportsTheWidestLine) {
    View message = text("Orvel is not running").font(Font::textStyle(TextStyle::headline)).multilineTextAlignment(TextAlignment::center);
    const Size line = sizeThatFits(message, {});
    // Seven tenths of the single-line width is too narrow for one line but enough for two.
    const Size wrapped = sizeThatFits(message, {line.width * 0.7, std::nullopt});
    EXPECT_LE(wrapped.width, line.width * 0.7);
    EXPECT_NEAR(wrapped.height, 2 * line.height, 0.5);
    // A height that holds one line shows one line (cut), not two.
    const Size limited = sizeThatFits(message, {line.width * 0.7, line.height * 1.5});
    EXPECT_NEAR(limited.height, line.height, 0.5);
    // lineLimit(1) never wraps.
    EXPECT_NEAR(sizeThatFits(message.lineLimit(1), {line.width * 0.7, std::nullopt}).height, line.height, 0.5);
}

TEST(TextLayoutTest, MonospacedDigitsMakeEveryDigitTheSameWidth) {
    auto width = [](const std::string& content, bool tabular) {
        View label = text(content).font(Font::textStyle(TextStyle::caption2));
        return sizeThatFits(tabular ? label.monospacedDigit() : label, {}).width;
    };
    // Guards the checks below: if the plain digits were already equally wide, they would pass
    // without monospacedDigit doing anything.
    EXPECT_NE(width("1111", false), width("0000", false));
    EXPECT_DOUBLE_EQ(width("1111", true), width("0000", true));
    // The colon is no digit, but it stands in both strings and so adds the same width to each.
    EXPECT_DOUBLE_EQ(width("1:11", true), width("0:00", true));
}

TEST(TextLayoutTest, StylesAndWeightsChangeTheMeasuredText) {
    auto width = [](Font font) { return sizeThatFits(text("Up Next").font(font), {}).width; };
    const double caption = width(Font::textStyle(TextStyle::caption));
    EXPECT_GT(width(Font::textStyle(TextStyle::caption).weight(FontWeight::heavy)), caption);
    EXPECT_GT(width(Font::textStyle(TextStyle::title2)), caption * 1.5);
    // Pins the caption style to the 10-point system font at its default weight.
    EXPECT_DOUBLE_EQ(width(Font::system(10)), caption);
}

// The timer takes all 120 points whatever its digits need, and falls back to a width of its own
// when no width is proposed.
TEST(TimerTextTest, TakesTheFullOfferedWidth) {
    View timer = timerText(platform::Date::fromSecondsSince1970(1000)).font(Font::textStyle(TextStyle::caption2));
    EXPECT_DOUBLE_EQ(sizeThatFits(timer, {120.0, std::nullopt}).width, 120);
    EXPECT_GT(sizeThatFits(timer, {}).width, 0);
}

}  // namespace
}  // namespace orvel::ui
