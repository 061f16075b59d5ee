#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvel::ui {

// Decoded pixels as the toolkit draws them: premultiplied RGBA, 8 bits a channel, rows of
// `stride` bytes. Shown at scale 1, so one pixel is one point.
struct ImagePixels {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> premultipliedRGBA{};
    friend bool operator==(const ImagePixels&, const ImagePixels&) = default;
};

}  // namespace orvel::ui
