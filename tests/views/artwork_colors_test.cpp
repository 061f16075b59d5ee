/*
 * Checks the colours a widget takes from its artwork and the plain ones it uses otherwise. One
 * parameterised suite encodes a solid PNG, lays it out in the listed families and reads the
 * overlay gradient, the blurred picture and the progress tint back from the dump. Another does the
 * same for appearances with a black background and a white tint, and for bytes that are no image.
 * Between them, one test calls the palette functions directly, so their arithmetic is checked
 * without a layout.
 */
#include <gtest/gtest.h>

#include "views/artwork_accent_color.h"
#include "views/palette_overlay.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

// The channels get half a thousandth of slack and the opacity almost none. A failure prints the
// whole colour, not just the channel that is off.
void expectColor(const Json& color, double red, double green, double blue, double opacity) {
    EXPECT_NEAR(color.at("red").get<double>(), red, 0.0005) << color.dump();
    EXPECT_NEAR(color.at("green").get<double>(), green, 0.0005) << color.dump();
    EXPECT_NEAR(color.at("blue").get<double>(), blue, 0.0005) << color.dump();
    EXPECT_NEAR(color.at("opacity").get<double>(), opacity, 1e-9) << color.dump();
}

// Call this only on a dump that holds a progress bar, as neither lookup is checked for null. The
// result refers into the dump, which has to outlive it.
const Json& progressTint(const Json& dump) { return firstOfKind(*findId(dump, "progress.bar"), "progress")->at("tint"); }

// The three bytes fill the source picture; the arrays hold the expected red, green and blue on a
// scale of 0 to 1.
struct ArtworkCase {
    const char* name;
    std::uint8_t red, green, blue;
    double top[3];
    double bottom[3];
    double accent[3];
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArtworkCase& value, std::ostream* os) { *os << value.name; }

class PaletteColorsTest : public ::testing::TestWithParam<ArtworkCase> {};

// The background's gradient and the progress tint, through the laid-out widget.
TEST_P(PaletteColorsTest, OverlayAndAccentFromTheArtwork) {
    const ArtworkCase& c = GetParam();
    OrvelNowPlayingEntry entry = richEntry();
    // A picture of one flat colour gives the palette the same input at the top and at the bottom,
    // so the two expected stops differ only through the overlay's own limits.
    entry.artworkData = solidPNG(64, 64, c.red, c.green, c.blue);
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        const Json* overlay = findId(widget.dump, "paletteOverlay");
        // A fatal failure leaves the test body, so nothing below dereferences null, but the
        // remaining families are then not checked.
        ASSERT_NE(overlay, nullptr);
        const Json& gradient = firstOfKind(*overlay, "gradient")->at("gradient");
        ASSERT_EQ(gradient.at("stops").size(), 2u);
        expectColor(gradient["stops"][0]["color"], c.top[0], c.top[1], c.top[2], 0.62);
        expectColor(gradient["stops"][1]["color"], c.bottom[0], c.bottom[1], c.bottom[2], 0.9);
        // x stays at 0.5 while y runs from 0 to 1, so the gradient is vertical and stop 0 is the
        // top colour.
        EXPECT_EQ(gradient.at("startPoint"), (Json{{"x", 0.5}, {"y", 0}}));
        EXPECT_EQ(gradient.at("endPoint"), (Json{{"x", 0.5}, {"y", 1}}));
        expectColor(progressTint(widget.dump), c.accent[0], c.accent[1], c.accent[2], 1);

        // Under the overlay: the picture, blurred by 24 and scaled by 1.15.
        const Json* background = findId(widget.dump, "widgetBackground");
        ASSERT_NE(background, nullptr);
        ASSERT_NE(firstOfKind(*background, "blur"), nullptr);
        EXPECT_DOUBLE_EQ(firstOfKind(*background, "blur")->at("blur").at("radius").get<double>(), 24);
        EXPECT_DOUBLE_EQ(firstOfKind(*background, "scaleEffect")->at("scale").get<double>(), 1.15);
        EXPECT_NE(firstOfKind(*background, "image"), nullptr);
    }
}

// Pure red has saturation 1 and value 1. Its top stop is value 0.42 at saturation 0.85, as 0.42 *
// (1 - 0.85) = 0.063; its bottom stop is 0.16 at 0.7, as 0.16 * 0.3 = 0.048; its accent is 1 at
// 0.55, which leaves 0.45. White has saturation 0, so its three channels stay equal and only the
// value is lowered.
INSTANTIATE_TEST_SUITE_P(
    Artworks, PaletteColorsTest,
    ::testing::Values(ArtworkCase{"PureRed", 255, 0, 0, {0.42, 0.063, 0.063}, {0.16, 0.048, 0.048}, {1, 0.45, 0.45}},
                      ArtworkCase{"PureWhite", 255, 255, 255, {0.42, 0.42, 0.42}, {0.16, 0.16, 0.16}, {1, 1, 1}}),
    [](const ::testing::TestParamInfo<ArtworkCase>& info) { return std::string(info.param.name); });

TEST(ArtworkColors, PaletteMathsKeepsTheHue) {
    // A dark blue (saturation 2/3, value 0.3) over a dark teal: under the overlay's caps, so the
    // overlay keeps both colours; the accent caps the saturation at 0.55 and lifts the value to 0.96.
    ArtworkPalette palette{{0.1, 0.1, 0.3}, {0.05, 0.1, 0.1}};
    // The top value 0.3 is below 0.42 and the bottom value 0.1 is below 0.16; the saturations 2/3
    // and 1/2 are below 0.85 and 0.7.
    PaletteOverlayColors colors = paletteOverlayColors(palette);
    EXPECT_NEAR(colors.top.red, 0.1, 1e-9);
    EXPECT_NEAR(colors.top.green, 0.1, 1e-9);
    EXPECT_NEAR(colors.top.blue, 0.3, 1e-9);
    EXPECT_NEAR(colors.bottom.red, 0.05, 1e-9);
    EXPECT_NEAR(colors.bottom.green, 0.1, 1e-9);
    EXPECT_NEAR(colors.bottom.blue, 0.1, 1e-9);
    ui::Color accent = accentColorForPalette(palette);
    EXPECT_NEAR(accent.blue, 0.96, 1e-9);
    // The smallest channel is the value times one minus the saturation, here 0.96 * 0.45 = 0.432.
    // Red and green stay equal, so the hue is still the blue of the palette's first colour.
    EXPECT_NEAR(accent.red, 0.96 * (1 - 0.55), 1e-9);
    EXPECT_NEAR(accent.green, 0.96 * (1 - 0.55), 1e-9);
}

struct AppearanceCase {
    const char* name;
    OrvelWidgetAppearance appearance;
    bool artwork;  // red PNG, or not an image at all
    double backgroundOpacity;  // plain black behind the widget; 0: the blurred artwork
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AppearanceCase& value, std::ostream* os) { *os << value.name; }

class AppearanceTest : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(AppearanceTest, BackgroundCardAndAccent) {
    const AppearanceCase& c = GetParam();
    OrvelNowPlayingEntry entry = richEntry();
    entry.appearance = c.appearance;
    // The text begins like a GIF but holds no picture, so the entry does carry artwork bytes and
    // they fail to decode. That is a different input from having no artwork.
    entry.artworkData = c.artwork ? solidPNG(64, 64, 255, 0, 0) : platform::bytesFromText("GIF89a but not really");
    for (WidgetFamily family : allFamilies) {
        SCOPED_TRACE(familyName(family));
        LaidOutWidget widget = layOut(entry, family);
        const Json* background = findId(widget.dump, "widgetBackground");
        ASSERT_NE(background, nullptr);
        // With a plain background the overlay node must be absent, not merely transparent.
        if (c.backgroundOpacity > 0) {
            EXPECT_EQ(findId(widget.dump, "paletteOverlay"), nullptr);
            expectColor(firstOfKind(*background, "color")->at("color"), 0, 0, 0, c.backgroundOpacity);
        }
        // The tint is white even in the case with a red picture, which would give 1, 0.45, 0.45 if
        // the artwork coloured it.
        expectColor(progressTint(widget.dump), 1, 1, 1, 1);
        // The artwork itself ignores the appearance.
        const Json* picture = findId(widget.dump, family == WidgetFamily::systemSmall ? "fullBleedArtwork" : "artworkCard");
        ASSERT_NE(picture, nullptr);
        // Either the artwork or the fallback is present, and never both. Which one depends on
        // whether the bytes decode, not on the appearance.
        EXPECT_EQ(findId(*picture, "artwork") != nullptr, c.artwork);
        const Json* fallback = findId(*picture, "fallbackArtwork");
        EXPECT_EQ(fallback != nullptr, !c.artwork);
        if (fallback) {
            const Json& stops = firstOfKind(*fallback, "gradient")->at("gradient").at("stops");
            // The middle stop is only counted; the two outer ones are compared by colour.
            ASSERT_EQ(stops.size(), 3u);
            expectColor(stops[0]["color"], 88.0 / 255, 86.0 / 255, 214.0 / 255, 1);  // indigo
            expectColor(stops[2]["color"], 0, 122.0 / 255, 1, 1);                   // blue
            const Json* note = firstOfKind(*fallback, "symbol");
            EXPECT_EQ(note->at("symbol"), "music.note");
            EXPECT_DOUBLE_EQ(note->at("fontSize").get<double>(), 38);
            expectColor(note->at("color"), 1, 1, 1, 0.9);
        }
    }
}

// The first two rows differ only in the picture and expect the same 0.88, so a picture must not
// change the neutral background. The artwork-first appearance has nothing to blur here and falls
// back to a lighter black of 0.42.
INSTANTIATE_TEST_SUITE_P(
    Appearances, AppearanceTest,
    ::testing::Values(AppearanceCase{"NeutralDarkWithArtwork", OrvelWidgetAppearance::neutralDark, true, 0.88},
                      AppearanceCase{"NeutralDarkWithoutArtwork", OrvelWidgetAppearance::neutralDark, false, 0.88},
                      AppearanceCase{"ArtworkFirstWithoutArtwork", OrvelWidgetAppearance::artworkFirst, false, 0.42}),
    [](const ::testing::TestParamInfo<AppearanceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvel::testing_views
