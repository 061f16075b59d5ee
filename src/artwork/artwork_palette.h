#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace orvel::platform {
class ImageStream;
}

namespace orvel {

// The two colours the widget takes from its artwork: the dominant colourful cluster and the
// best-scored further cluster that differs clearly from it in hue or brightness.
struct ArtworkPalette {
    // Device RGB channels in 0…1 (an 8-bit sample divided by 255, or a mean of such values).
    struct RGB {
        double red = 0;
        double green = 0;
        double blue = 0;
        friend bool operator==(const RGB&, const RGB&) = default;
    };

    RGB primary;
    RGB secondary;
    friend bool operator==(const ArtworkPalette&, const ArtworkPalette&) = default;
};

struct HSVColor {
    double hue = 0;  // fraction of a full turn, 0 up to 1
    double saturation = 0;
    double value = 0;
    friend bool operator==(const HSVColor&, const HSVColor&) = default;
};

// The uncached extraction: no palette when the bytes are not a readable image. Views go through
// cachedArtworkPalette instead.
std::optional<ArtworkPalette> extractArtworkPalette(std::span<const std::uint8_t> imageBytes);
// The same palette from a stream standing at the picture's first byte, decoded as it is read.
std::optional<ArtworkPalette> extractStreamedArtworkPalette(platform::ImageStream& stream);

HSVColor rgbToHSV(double red, double green, double blue);
ArtworkPalette::RGB hsvToRGB(double hue, double saturation, double value);

}  // namespace orvel
