#include "artwork/artwork_palette_json.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(ArtworkPaletteJson, EncodesOnOneLineWithShortestRoundTripNumbers) {
    const ArtworkPalette palette{{1, 0, 128 / 255.0}, {0.5, 0.1, 1.0 / 3}};
    EXPECT_EQ(encodeArtworkPalette(palette),
              R"({"primary":{"red":1,"green":0,"blue":0.5019607843137255},)"
              R"("secondary":{"red":0.5,"green":0.1,"blue":0.3333333333333333}})");
    EXPECT_EQ(decodeArtworkPalette(encodeArtworkPalette(palette)), palette);
}

TEST(ArtworkPaletteJson, DecodesAnyKeyOrderAndSpacingAndIgnoresUnknownKeys) {
    const auto decoded = decodeArtworkPalette(R"( { "secondary" : {"blue":3e-1, "green":0, "red":1, "alpha":[1,{"x":null}]},
        "note":"\"hi\"", "primary":{"red":0.25,"green":-0,"blue":1.0} } )");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (ArtworkPalette{{0.25, 0, 1}, {1, 0, 0.3}}));
}

TEST(ArtworkPaletteJson, RejectsIncompleteOrMistypedDocuments) {
    const char* cases[] = {
        "",
        "null",
        R"({"primary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":1,"green":0},"secondary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":"1","green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":1,"green":0,"blue":0},"secondary":[1,0,0]})",
        R"({"primary":{"red":1,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}} x)",
        R"({"primary":{"red":01,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":1.,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":1,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0})",
        R"({"primary":{"red":1,"green":0,"blue":0,},"secondary":{"red":1,"green":0,"blue":0}})",
        R"({"primary":{"red":1e999,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}})",
    };
    for (const char* json : cases) EXPECT_FALSE(decodeArtworkPalette(json)) << json;
}

}  // namespace
}  // namespace orvel
