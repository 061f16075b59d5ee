#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/render_state.h"

// The frame's pixel block and the drawing of a whole frame in horizontal bands at once; what a
// band draws is the renderer's (render.cpp).
namespace orvel::ui {

// The frame's pixels, where live patches are read from (device pixels).
struct FramePixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

FramePixels framePixels(cairo_surface_t* surface);

// An ARGB32 surface whose pixels are zeroed (transparent) and present before the bands start.
cairo_surface_t* createFrameSurface(int width, int height);

// How many bands a frame of `width` × `rows` device pixels is drawn in; `requested` above 0 asks
// for that many.
int bandCount(int width, int rows, int requested);

enum class FrameStart { blank, cleared };

// Draws the whole tree onto `context`, whose target covers one band's rows of the frame (device
// offset set, so frame coordinates draw in place), and leaves the band's live patches in `patches`.
using BandDrawing = std::function<void(cairo_t* context, const FramePixels& pixels, std::vector<LivePatch>& patches)>;

// Draws the frame in bands at once, on the process's concurrent queue and the calling thread, and
// replaces the frame's live patches by the bands', in band order.
void drawInBands(RenderedFrame::State& state, FrameStart start, const BandDrawing& drawBand);

}  // namespace orvel::ui
