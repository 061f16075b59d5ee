/*
 * Turns symbol names into icon font glyphs and paints them centred in a frame. One constant table
 * answers both the name check and the drawing, and drawIconGlyph does the font work. A name
 * outside the table still draws, as the missingSymbol glyph, so a caller that must tell the
 * difference asks isKnownSymbol.
 */
#include "ui/symbols.h"

#include <array>
#include <numbers>

#include "ui/text_engine.h"

namespace orvel::ui {
namespace {

struct SymbolGlyph {
    std::string_view name;
    char32_t codepoint;
};

// Material Icons code points.
constexpr std::array symbolGlyphs{
    SymbolGlyph{"music.note", 0xe405},                   // music_note
    SymbolGlyph{"play.fill", 0xe037},                    // play_arrow
    SymbolGlyph{"pause.fill", 0xe034},                   // pause
    SymbolGlyph{"backward.fill", 0xe020},                // fast_rewind
    SymbolGlyph{"forward.fill", 0xe01f},                 // fast_forward
    SymbolGlyph{"plus.circle", 0xe148},                  // add_circle_outline
    SymbolGlyph{"checkmark.circle.fill", 0xe86c},        // check_circle
    SymbolGlyph{"speaker.wave.1.fill", 0xe04d},          // volume_down
    SymbolGlyph{"speaker.wave.3.fill", 0xe050},          // volume_up
    SymbolGlyph{"hifispeaker.2.fill", 0xe32e},           // speaker_group
    SymbolGlyph{"arrow.triangle.2.circlepath", 0xe627},  // sync
};
constexpr char32_t checkMark = 0xe5ca;        // check
constexpr char32_t missingSymbol = 0xe887;    // help

}  // namespace

bool isKnownSymbol(std::string_view name) {
    for (const SymbolGlyph& glyph : symbolGlyphs) {
        if (glyph.name == name) return true;
    }
    return false;
}

void drawSymbol(cairo_t* context, std::string_view name, Rect frame, Color primary, std::optional<Color> secondary) {
    // The shorter side keeps the square em inside the frame: 40 by 24 gives an em of 24 and a disc
    // radius of 10.
    const double em = std::min(frame.width, frame.height);
    // Without a secondary colour this name falls through to the table and its single-colour glyph.
    if (name == "checkmark.circle.fill" && secondary) {
        // The glyph's disc is 20/24 of its em; the check mark sits on it in the primary colour.
        const double radius = em * 10.0 / 24.0;
        cairo_save(context);
        // cairo_save does not cover the current path, so a leftover one would be filled with the
        // disc.
        cairo_new_path(context);
        cairo_arc(context, frame.midX(), frame.midY(), radius, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(context, secondary->red, secondary->green, secondary->blue, secondary->opacity);
        cairo_fill(context);
        cairo_restore(context);
        // At an em of 24 the check is drawn at 14.88, inside the disc's diameter of 20.
        drawIconGlyph(context, checkMark, frame, em * 0.62, primary);
        return;
    }
    // Stays in place when no table entry matches.
    char32_t codepoint = missingSymbol;
    for (const SymbolGlyph& glyph : symbolGlyphs) {
        if (glyph.name == name) codepoint = glyph.codepoint;
    }
    drawIconGlyph(context, codepoint, frame, em, primary);
}

}  // namespace orvel::ui
