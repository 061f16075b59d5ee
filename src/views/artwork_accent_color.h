#pragma once
#include "artwork/artwork_palette.h"
#include "ui/color.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// A light tint of the primary colour's hue (saturation at most 0.55, value at least 0.96).
ui::Color accentColorForPalette(const ArtworkPalette& palette);

// The progress bar's tint: from the artwork's palette with the artwork-first appearance, white
// otherwise or when there is no palette.
ui::Color artworkAccentColor(const OrvelNowPlayingEntry& entry);

}  // namespace orvel
