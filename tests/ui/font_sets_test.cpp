#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "ui/font_sets.h"
#include "ui/layout.h"
#include "ui/text_engine.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using testing::onlyText;

bool installedFontCovers(const char* language) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>((std::string(":lang=") + language).c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // The system's own configuration: the process's current one may hold the widget's families alone.
    FcConfig* system = FcInitLoadConfigAndFonts();
    FcFontSet* fonts = FcFontList(system, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcConfigDestroy(system);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Texts our families can show are laid out with them alone; any other character brings in every
// installed font, so that a title in another script still finds its glyphs.
TEST(FontSetsTest, TextsOurFamiliesLackStillFindAFallbackFace) {
    struct Case {
        std::string content;
        FontDesign design;
        FontSet expected;
    } cases[] = {
        {"Golden Hour", FontDesign::standard, FontSet::widgetFamilies},
        {"Caf\u00e9 \u00b7 Se\u00f1or \u2013 \u201cLive\u201d", FontDesign::standard, FontSet::widgetFamilies},
        {"Golden Hour", FontDesign::rounded, FontSet::widgetFamilies},
        {"\u591c\u306b\u99c6\u3051\u308b", FontDesign::standard, FontSet::everyInstalledFont},
        {"Golden Hour \U0001f305", FontDesign::rounded, FontSet::everyInstalledFont},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content);
        View label = text(test.content).font(Font::textStyle(TextStyle::title3, test.design)).lineLimit(1);
        LaidOutTree tree = layoutView(label, {300, 100});
        const LaidOutNode& node = onlyText(tree);
        ASSERT_TRUE(node.resolvedText);
        EXPECT_EQ(node.resolvedText->fontSet, test.expected);
    }
    if (!installedFontCovers("ja")) GTEST_SKIP() << "no Japanese font installed";
    // Ideographs are a full em wide each in the fallback face; boxes for a missing glyph are not.
    const double width = sizeThatFits(text("\u591c\u591c\u591c\u591c\u591c").font(Font::system(20)).lineLimit(1), {}).width;
    EXPECT_NEAR(width, 100, 1);
}

// A rule file goes into the configuration as what its <fontconfig> element holds, or, when it
// is anything else, is left for fontconfig to read itself.
TEST(FontSetsTest, ARuleFileIsInlinedOnlyWhenItIsOnePlainFontconfigElement) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string_view> body;
    } cases[] = {
        {"a system file", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                          "<!-- about it -->\n<fontconfig>\n  <match/>\n</fontconfig>\n<!-- end -->\n", "\n  <match/>\n"},
        {"attributes on the element", "<fontconfig xmlns:its=\"http://www.w3.org/2005/11/its\"><dir>x</dir></fontconfig>",
         "<dir>x</dir>"},
        {"no declaration", "  <fontconfig></fontconfig>", ""},
        {"an empty element", "<?xml version=\"1.0\"?><fontconfig/>", std::nullopt},
        {"definitions of its own", "<!DOCTYPE fontconfig [<!ENTITY e \"x\">]><fontconfig>&e;</fontconfig>", std::nullopt},
        {"another element first", "<config/><fontconfig></fontconfig>", std::nullopt},
        {"a longer name", "<fontconfigs></fontconfigs>", std::nullopt},
        {"unclosed", "<fontconfig><match/>", std::nullopt},
        {"something after it", "<fontconfig></fontconfig><match/>", std::nullopt},
        {"an unclosed comment first", "<!-- <fontconfig></fontconfig>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(fontconfigRuleBody(test.text), test.body);
    }
}

}  // namespace
}  // namespace orvel::ui
