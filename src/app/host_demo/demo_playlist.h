#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "shared/playback_snapshot.h"

// The demo host's built-in music: a short playlist and three playback devices.
namespace orvel::app {

struct DemoTrack {
    std::string_view title;
    std::string_view artist;
    std::string_view album;
    std::int64_t durationMs = 0;
    // Two hues (0–1) the artwork is painted from, and a pattern number.
    double primaryHue = 0;
    double secondaryHue = 0;
    int pattern = 0;
};

inline constexpr std::string_view demoPlaylistName = "Orvel Demo Mix";

inline constexpr std::array<DemoTrack, 8> demoPlaylist{{
    {"Northern Lights", "Aurora Fields", "Polar Nights", 214'000, 0.52, 0.78, 0},
    {"Copper Sunset", "The Tin Horizon", "Desert Radio", 187'000, 0.05, 0.11, 1},
    {"Glass Harbour", "Mira Vale", "Tidal", 241'000, 0.58, 0.47, 2},
    {"Velvet Engine", "Night Shift Club", "After Hours", 199'000, 0.83, 0.95, 3},
    {"Moss and Stone", "Fernwood", "Quiet Forest", 263'000, 0.30, 0.18, 0},
    {"Paper Satellites", "Lumen Drive", "Orbit Songs", 176'000, 0.65, 0.02, 1},
    {"Saffron Rain", "Kesar Trio", "Monsoon Letters", 228'000, 0.12, 0.92, 2},
    {"Blue Hour", "Cold Coast", "Long Evenings", 205'000, 0.62, 0.70, 3},
}};

struct DemoDevice {
    std::string_view id;
    std::string_view name;
    std::string_view type;
    bool supportsVolume = false;
};

// The second device is this computer (no device chip); the third has no volume control.
inline constexpr std::array<DemoDevice, 3> demoDevices{{
    {"demo-living-room", "Living Room Speaker", "Speaker", true},
    {"orvel.local", "This Computer", "Computer", true},
    {"demo-kitchen-tv", "Kitchen TV", "TV", false},
}};

}  // namespace orvel::app
