#pragma once
#include <optional>

#include "artwork/artwork_palette.h"
#include "ui/color.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The two ends of the overlay's gradient: darkened palette colours with their hue kept, the
// top at opacity 0.62 and the bottom at 0.9.
struct PaletteOverlayColors {
    ui::Color top;
    ui::Color bottom;
    friend bool operator==(const PaletteOverlayColors&, const PaletteOverlayColors&) = default;
};
PaletteOverlayColors paletteOverlayColors(const ArtworkPalette& palette);

// What lies over the blurred artwork: the gradient from the artwork's palette, or translucent
// black when the artwork gives none.
ui::View PaletteOverlay(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
