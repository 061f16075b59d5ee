#pragma once
#include <cairo.h>

#include <optional>
#include <string_view>

#include "ui/color.h"
#include "ui/geometry.h"

namespace orvel::ui {

// Symbols are drawn as glyphs of the same meaning from the Material Icons font. Palette rendering
// draws the named symbol's layers in two colours (the check mark over its disc).
bool isKnownSymbol(std::string_view name);
void drawSymbol(cairo_t* context, std::string_view name, Rect frame, Color primary, std::optional<Color> secondary);

}  // namespace orvel::ui
