#pragma once
#include <optional>

namespace orvel::ui {

enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, rounded, monospaced, serif };

// A font as the views ask for it: a text style (whose size and default weight come from the
// style table) or the system font at a point size, with an optional weight and a design.
struct Font {
    std::optional<TextStyle> style{};
    double pointSize = 13;
    std::optional<FontWeight> fontWeight{};
    FontDesign design = FontDesign::standard;

    static Font textStyle(TextStyle style, FontDesign design = FontDesign::standard);
    static Font system(double pointSize, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard);

    // The same font with another weight, as Font.weight(_:).
    Font weight(FontWeight weight) const;

    // Point size and weight after the style table is applied.
    double resolvedPointSize() const;
    FontWeight resolvedWeight() const;

    friend bool operator==(const Font&, const Font&) = default;
};

struct TextStyleMetrics {
    double pointSize;
    double lineHeight;
    FontWeight weight{};
};
TextStyleMetrics textStyleMetrics(TextStyle style);

}  // namespace orvel::ui
