/*
 * Compares the encoder's JSON with exact text, including member order and number format, then
 * parses it back to show that no channel loses precision.
 */
#include "artwork/artwork_palette_json.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/system/json_reader.h"

namespace orvel {
namespace {

std::optional<ArtworkPalette::RGB> readColour(json::JsonValue palette, std::string_view key) {
    std::optional<json::JsonValue> colour = json::memberOf(palette, key);
    if (!colour) return std::nullopt;
    std::optional<double> red, green, blue;
    if (auto value = json::memberOf(*colour, "red")) red = json::doubleOf(*value);
    if (auto value = json::memberOf(*colour, "green")) green = json::doubleOf(*value);
    if (auto value = json::memberOf(*colour, "blue")) blue = json::doubleOf(*value);
    // Lookup by name would not notice an extra member, so the count is checked too; a missing or
    // non-numeric channel also gives nullopt.
    if (!red || !green || !blue || json::elementCount(*colour) != 3) return std::nullopt;
    return ArtworkPalette::RGB{*red, *green, *blue};
}

TEST(ArtworkPaletteJson, EncodesOnOneLineWithShortestRoundTripNumbers) {
    const ArtworkPalette palette{{1, 0, 128 / 255.0}, {0.5, 0.1, 1.0 / 3}};
    const std::string text = encodeArtworkPalette(palette);
    EXPECT_EQ(text, R"({"primary":{"red":1,"green":0,"blue":0.5019607843137255},)"
                    R"("secondary":{"red":0.5,"green":0.1,"blue":0.3333333333333333}})");

    const std::optional<json::JsonDocument> document = json::parseJson(text);
    ASSERT_TRUE(document);
    const json::JsonValue root = json::rootOf(*document);
    EXPECT_EQ(json::elementCount(root), 2u);
    // Exact equality, with no tolerance: the 16 digits written for 1.0 / 3 must read back as the
    // same double.
    EXPECT_EQ(readColour(root, "primary"), palette.primary);
    EXPECT_EQ(readColour(root, "secondary"), palette.secondary);
}

TEST(ArtworkPaletteJson, SmallChannelsTakeTheirShortestText) {
    // An exponent is used where it is shorter: 1e-07 takes 5 characters against 9 for 0.0000001,
    // while 0.1 in the test above stays decimal.
    const ArtworkPalette palette{{1e-7, 2.5e-5, 1}, {0, 0, 0}};
    EXPECT_EQ(encodeArtworkPalette(palette), R"({"primary":{"red":1e-07,"green":2.5e-05,"blue":1},)"
                                             R"("secondary":{"red":0,"green":0,"blue":0}})");
}

}  // namespace
}  // namespace orvel
