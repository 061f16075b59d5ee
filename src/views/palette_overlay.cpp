/*
 * Makes a vertical gradient from the cached palette, the darkened primary at the top and the
 * darkened secondary at the bottom, or a flat translucent black when there is no palette.
 */
#include "views/palette_overlay.h"

#include <algorithm>

#include "artwork/artwork_palette_cache.h"

namespace orvel {
namespace {

// hsvToRGB of the colour with saturation and value capped.
ui::Color darkened(const ArtworkPalette::RGB& colour, double saturationCap, double valueCap, double opacity) {
    HSVColor hsv = rgbToHSV(colour.red, colour.green, colour.blue);
    // The caps only lower: under the top colour's limits, saturation 0.9 and value 0.8 become 0.85
    // and 0.42, while a value of 0.1 stays.
    ArtworkPalette::RGB rgb =
        hsvToRGB(hsv.hue, std::min(hsv.saturation, saturationCap), std::min(hsv.value, valueCap));
    return ui::Color::sRGB(rgb.red, rgb.green, rgb.blue, 1).withOpacity(opacity);
}

}  // namespace

PaletteOverlayColors paletteOverlayColors(const ArtworkPalette& palette) {
    // The bottom is both darker and more opaque, so it hides more of what lies beneath.
    return {darkened(palette.primary, 0.85, 0.42, 0.62), darkened(palette.secondary, 0.7, 0.16, 0.9)};
}

ui::View PaletteOverlay(const OrvelNowPlayingEntry& entry) {
    using namespace ui;
    std::optional<ArtworkPalette> palette = cachedArtworkPalette(entry.artworkData);
    if (!palette) return color(Color::black(0.56)).id("paletteOverlay");
    PaletteOverlayColors colors = paletteOverlayColors(*palette);
    return gradient(linearGradient({colors.top, colors.bottom}, UnitPoint::top, UnitPoint::bottom)).id("paletteOverlay");
}

}  // namespace orvel
