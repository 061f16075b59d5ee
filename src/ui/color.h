#pragma once

namespace orvel::ui {

// An sRGB colour with straight (not premultiplied) opacity; channels 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    static constexpr Color sRGB(double red, double green, double blue, double opacity = 1) {
        return {red, green, blue, opacity};
    }
    static constexpr Color white(double opacity = 1) { return {1, 1, 1, opacity}; }
    static constexpr Color black(double opacity = 1) { return {0, 0, 0, opacity}; }

    // The platform's named colours, at their light-appearance sRGB values.
    static const Color clear;
    static const Color systemIndigo;  // 88, 86, 214
    static const Color systemPurple;  // 175, 82, 222
    static const Color systemBlue;    // 0, 122, 255

    // Multiplies the colour's opacity, as the platform's Color.opacity(_:) does.
    constexpr Color withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }

    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::systemIndigo{88.0 / 255, 86.0 / 255, 214.0 / 255, 1};
inline constexpr Color Color::systemPurple{175.0 / 255, 82.0 / 255, 222.0 / 255, 1};
inline constexpr Color Color::systemBlue{0, 122.0 / 255, 1, 1};

}  // namespace orvel::ui
