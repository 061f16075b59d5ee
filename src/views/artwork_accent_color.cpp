/*
 * Derives a pale tint from the cached palette's primary colour, working in HSV so that the hue is
 * kept while saturation and value are limited.
 */
#include "views/artwork_accent_color.h"

#include <algorithm>

#include "artwork/artwork_palette_cache.h"

namespace orvel {

ui::Color accentColorForPalette(const ArtworkPalette& palette) {
    HSVColor hsv = rgbToHSV(palette.primary.red, palette.primary.green, palette.primary.blue);
    // Saturation 0.8 and value 0.5 become 0.55 and 0.96, while 0.3 and 0.98 pass through
    // unchanged.
    ArtworkPalette::RGB rgb = hsvToRGB(hsv.hue, std::min(hsv.saturation, 0.55), std::max(hsv.value, 0.96));
    return ui::Color::sRGB(rgb.red, rgb.green, rgb.blue, 1);
}

ui::Color artworkAccentColor(const OrvelNowPlayingEntry& entry) {
    if (entry.appearance != OrvelWidgetAppearance::artworkFirst) return ui::Color::white();
    std::optional<ArtworkPalette> palette = cachedArtworkPalette(entry.artworkData);
    if (!palette) return ui::Color::white();
    return accentColorForPalette(*palette);
}

}  // namespace orvel
