#pragma once
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/color.h"
#include "ui/font_sets.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/view.h"

// Text measuring and drawing through process-wide Pango font maps and contexts, one per face.
// Any thread may measure and draw; all font work is serialised here, since the libraries
// underneath share font objects between the maps. Hinting is off, so a text measures the same at
// every device scale.
namespace orvel::ui {

struct TextRequest {
    std::string content{};
    Font font{};
    bool monospacedDigit = false;
    std::optional<int> lineLimit{};
    double minimumScaleFactor = 1;
    TextAlignment alignment = TextAlignment::leading;
};

// Everything needed to draw a measured text the way it was measured.
struct ResolvedText {
    std::string content{};
    std::string family{};
    int weight = 400;          // Pango weight
    double pointSize = 13;     // after shrinking
    bool tabularFigures = false;
    std::optional<double> wrapWidth{};  // points; absent: one line per paragraph, no wrapping
    int maximumLines = 0;      // 0: as many as there are
    bool singleLine = false;
    bool ellipsize = false;
    TextAlignment alignment = TextAlignment::leading;
    double lineHeight = 0;
    double baseline = 0;       // first line, from the top
    FontSet fontSet = FontSet::widgetFamilies;  // the fonts it was laid out with
};

struct TextMeasurement {
    Size size{};
    std::shared_ptr<const ResolvedText> resolved{};
    bool truncated = false;
};

TextMeasurement measureText(const TextRequest& request, ProposedSize proposal);

// The family the design uses: Inter, a rounded family when one is installed, a monospaced one.
std::string fontFamily(FontDesign design);
int pangoWeight(FontWeight weight);

// The width of the text's lines as measured (points).
double measuredWidth(const ResolvedText& text);

// "M:SS", or "H:MM:SS" from an hour on; negative intervals count as their magnitude.
std::string timerString(double seconds);

// Draws the text with its first line's top at frame.y; lines are aligned within frame.width.
void drawText(cairo_t* context, const ResolvedText& text, Rect frame, Color color);

// A glyph of the icon font, centred in `frame`, drawn with an em of `emSize` points.
void drawIconGlyph(cairo_t* context, char32_t codepoint, Rect frame, double emSize, Color color);

}  // namespace orvel::ui
