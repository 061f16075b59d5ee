#pragma once
#include <optional>

#include "app/host_demo/demo_playlist.h"
#include "platform/system/bytes.h"

namespace orvel::app {

inline constexpr int demoArtworkSide = 640;
inline constexpr int demoThumbnailSide = 96;

// The track's cover, drawn (gradients and shapes in its two hues) and encoded as JPEG.
// Nothing when drawing or encoding fails.
std::optional<platform::Bytes> drawDemoArtwork(const DemoTrack& track, int side);

}  // namespace orvel::app
