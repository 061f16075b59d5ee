#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/date.h"
#include "ui/layout.h"

typedef struct _cairo_surface cairo_surface_t;

namespace orvel::ui {

enum class ContainerBackgroundDrawing { draw, skip };

struct RenderOptions {
    // Device pixels per point: any finite number above 0, fractional ones (1.5, 2.5) included;
    // above 8 draws at 8, and anything else at 1.
    double scale = 2;
    platform::Date now{};         // what the live elements show
    ContainerBackgroundDrawing containerBackground = ContainerBackgroundDrawing::draw;
    // Clip everything to the container's outline (continuous corners of the layout's radius).
    bool clipToContainerShape = true;
    double containerCornerRadius = 22;
    // Horizontal bands of a full frame drawn at once, each on its own thread; 0 chooses from the
    // frame's height and the processor cores (one band for a small frame or a single core).
    int drawingBands = 0;
};

struct PixelRGBA {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;  // colour channels premultiplied by alpha
    friend bool operator==(const PixelRGBA&, const PixelRGBA&) = default;
};

// A drawn frame: an ARGB32 image at the device scale, plus what redrawing the live elements needs.
class RenderedFrame {
public:
    RenderedFrame();
    ~RenderedFrame();
    RenderedFrame(RenderedFrame&&) noexcept;
    RenderedFrame& operator=(RenderedFrame&&) noexcept;

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    // Device pixel (x, y); a point outside the frame gives transparent black.
    PixelRGBA pixel(int x, int y) const;
    // The image, for a window that paints it; the frame keeps it.
    cairo_surface_t* surface() const;
    // The areas (in points) the last redrawLiveElements (ui/live_redraw.h) drew; a live element inside an effect
    // (which only a whole new frame updates) has none.
    std::vector<Rect> liveElementAreas() const;
    bool hasLiveElementsInsideEffects() const;

    struct State;
    State& state() { return *state_; }
    const State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_{};
};

RenderedFrame renderTree(const LaidOutTree& tree, const RenderOptions& options);

}  // namespace orvel::ui
