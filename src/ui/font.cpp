/*
 * Resolves a font request to a point size and weight. A font carrying a text style takes its size
 * from the style table, and its weight too unless one was set; otherwise its own fields count.
 */
#include "ui/font.h"

namespace orvel::ui {

// The macOS sizes, line heights and weights of the dynamic text styles (macOS has no Dynamic Type).
TextStyleMetrics textStyleMetrics(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle: return {26, 32, FontWeight::regular};
        case TextStyle::title: return {22, 26, FontWeight::regular};
        case TextStyle::title2: return {17, 22, FontWeight::regular};
        case TextStyle::title3: return {15, 20, FontWeight::regular};
        case TextStyle::headline: return {13, 16, FontWeight::bold};
        case TextStyle::body: return {13, 16, FontWeight::regular};
        case TextStyle::callout: return {12, 15, FontWeight::regular};
        case TextStyle::subheadline: return {11, 14, FontWeight::regular};
        case TextStyle::footnote: return {10, 13, FontWeight::regular};
        case TextStyle::caption: return {10, 13, FontWeight::regular};
        case TextStyle::caption2: return {10, 13, FontWeight::medium};
    }
    // Reached only by a value outside the enumerators; it matches body.
    return {13, 16, FontWeight::regular};
}

Font Font::textStyle(TextStyle style, FontDesign design) {
    // Leaves fontWeight unset so the table's weight applies. The copied size is not what
    // resolvedPointSize reads while a style is set.
    return Font{.style = style, .pointSize = textStyleMetrics(style).pointSize, .design = design};
}

Font Font::system(double pointSize, FontWeight weight, FontDesign design) {
    return Font{.pointSize = pointSize, .fontWeight = weight, .design = design};
}

Font Font::weight(FontWeight weight) const {
    Font font = *this;
    font.fontWeight = weight;
    return font;
}

double Font::resolvedPointSize() const { return style ? textStyleMetrics(*style).pointSize : pointSize; }

FontWeight Font::resolvedWeight() const {
    // An explicit weight beats the style's: headline is bold, but with weight(regular) it resolves
    // to regular.
    if (fontWeight) return *fontWeight;
    return style ? textStyleMetrics(*style).weight : FontWeight::regular;
}

}  // namespace orvel::ui
