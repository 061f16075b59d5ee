#pragma once
#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/date.h"
#include "ui/image_cache.h"
#include "ui/render.h"

namespace orvel::ui {

struct DeviceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// The pixels under a live element just before it was drawn, so it can be drawn again alone.
struct LivePatch {
    int node = -1;
    DeviceRect region;
    std::vector<std::uint8_t> pixels;
    bool drawnOffscreen = false;  // inside an effect: only a full redraw can update it
    std::optional<DeviceRect> redrawn;  // what the last live redraw drew of the region, if one ran
};

struct RenderedFrame::State {
    cairo_surface_t* surface = nullptr;
    RenderOptions options;
    std::vector<LivePatch> livePatches;
    ImageSurfaceCache images;
    ~State() {
        if (surface) cairo_surface_destroy(surface);
    }
};

}  // namespace orvel::ui
