#include "views/widget_text_warm_up.h"

#include <vector>

#include "views/family_rules.h"
#include "ui/text_engine.h"

namespace orvel {

std::vector<WidgetTypeface> widgetTypefaces(platform::WidgetFamily family) {
    using ui::Font;
    using ui::FontDesign;
    using ui::FontWeight;
    using ui::TextStyle;
    constexpr auto monospaced = WidgetTypeface::Digits::monospaced;
    constexpr auto proportional = WidgetTypeface::Digits::proportional;
    constexpr double shrinking = trackTextMinimumScaleFactor;  // the title, the artist, the album
    const bool extraLarge = followsExtraLargeRules(family);
    // The title, the not-running message and the small labels ("Last played", the device chip).
    std::vector<WidgetTypeface> typefaces{
        {Font::textStyle(extraLarge ? TextStyle::title2 : TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold),
         proportional, shrinking},
        {Font::textStyle(TextStyle::headline).weight(FontWeight::semibold)},
        {Font::textStyle(TextStyle::caption2).weight(FontWeight::semibold)},
    };
    if (family == platform::WidgetFamily::systemSmall) {
        typefaces.push_back({Font::textStyle(TextStyle::subheadline).weight(FontWeight::medium), proportional, shrinking});
        return typefaces;
    }
    // The artist, the time labels and the volume.
    typefaces.push_back(
        {Font::textStyle(extraLarge ? TextStyle::title3 : TextStyle::headline).weight(FontWeight::medium), proportional, shrinking});
    typefaces.push_back({Font::textStyle(TextStyle::caption2), monospaced});
    typefaces.push_back({Font::textStyle(TextStyle::caption).weight(FontWeight::semibold), monospaced});
    if (family == platform::WidgetFamily::systemMedium) return typefaces;
    // The album line, Up Next and its rows.
    typefaces.push_back({Font::textStyle(extraLarge ? TextStyle::body : TextStyle::subheadline), proportional, shrinking});
    typefaces.push_back({Font::textStyle(TextStyle::caption)});
    typefaces.push_back({Font::textStyle(TextStyle::caption).weight(FontWeight::heavy)});
    return typefaces;
}

void prepareWidgetText(platform::WidgetFamily family) {
    // One after the other: all font work is serialised by the text engine's lock, so workers of
    // their own would only wait on it, and each wake-up would cost more than it saves.
    for (const WidgetTypeface& typeface : widgetTypefaces(family)) {
        ui::TextRequest request;
        // One glyph loads the face, its font set, its shaper and each size's metrics as a sentence
        // would; a sample's other glyphs are mostly ones the widget never shows, each a glyph load
        // (about as dear as drawing it), so the texts' own glyphs are left to the texts.
        request.content.assign(1, typeface.digits == WidgetTypeface::Digits::monospaced ? '0' : 'e');
        request.font = typeface.font;
        request.monospacedDigit = typeface.digits == WidgetTypeface::Digits::monospaced;
        request.lineLimit = 1;
        request.minimumScaleFactor = typeface.minimumScaleFactor;
        // Offered no width, as layout's first probe offers: the natural size is loaded (the
        // probe's answer at the smallest size is worked out from it).
        ui::measureText(request, {0.0, std::nullopt});
    }
}

}  // namespace orvel
