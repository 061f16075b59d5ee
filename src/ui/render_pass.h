#pragma once
// The walk over a laid-out tree that draws a frame, shared by the whole frame, its effects'
// off-screen copies and the live redraws. Internal to the toolkit.
#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/system/date.h"
#include "ui/banded_render.h"
#include "ui/image_cache.h"
#include "ui/layout.h"
#include "ui/render.h"
#include "ui/render_state.h"

namespace orvel::ui::render_pass {

inline Rect unite(Rect a, Rect b) {
    if (a.width <= 0 && a.height <= 0) return b;
    if (b.width <= 0 && b.height <= 0) return a;
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

inline Rect intersect(Rect a, Rect b) {
    const double x = std::max(a.x, b.x);
    const double y = std::max(a.y, b.y);
    const double right = std::min(a.maxX(), b.maxX());
    const double bottom = std::min(a.maxY(), b.maxY());
    if (right <= x || bottom <= y) return {x, y, 0, 0};
    return {x, y, right - x, bottom - y};
}

inline Rect outset(Rect rect, double amount) {
    return {rect.x - amount, rect.y - amount, rect.width + 2 * amount, rect.height + 2 * amount};
}

inline DeviceRect intersect(DeviceRect a, DeviceRect b) {
    const int x = std::max(a.x, b.x);
    const int y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= x || bottom <= y) return {x, y, 0, 0};
    return {x, y, right - x, bottom - y};
}

inline DeviceRect outset(DeviceRect rect, int amount) {
    return {rect.x - amount, rect.y - amount, rect.width + 2 * amount, rect.height + 2 * amount};
}

// Where the drawing goes, and what a live redraw may skip.
struct Pass {
    const LaidOutTree& tree;
    const std::vector<Rect>& visualBounds;
    const RenderOptions& options;
    ImageSurfaceCache& images;  // this thread's
    FramePixels frame;
    std::vector<LivePatch>* livePatches = nullptr;  // where live elements leave their patches; none in a live redraw
    platform::Date now;
    bool insideEffect = false;  // drawn under a shadow: a live element there needs a full redraw
    int liveNode = -1;  // live redraw: leaves before this one are already in the patch
    DeviceRect liveArea{};  // live redraw: the device pixels drawn again, which the context is clipped to
    // Where the target's pixel (0, 0) lies on the frame's pixel grid, in the target's pixels.
    // Reduced copies start on multiples of their reduction of it, so that every band of a frame
    // (and every live redraw) averages the same pixels together.
    int gridX = 0;
    int gridY = 0;
};

// Bounds of what each node draws (root coordinates, before its ancestors' transforms).
std::vector<Rect> computeVisualBounds(const LaidOutTree& tree);

// Whole device pixels covering `rect` (user coordinates) on the context's target.
DeviceRect deviceBounds(cairo_t* context, Rect rect);
DeviceRect deviceClip(cairo_t* context);
double deviceScaleOf(cairo_t* context);

// How much of a live progress bar is filled at `now`.
double progressFraction(const LaidOutNode& node, platform::Date now);

void drawNode(cairo_t* context, Pass& pass, int index, bool onMainTarget);
void drawChildren(cairo_t* context, Pass& pass, const LaidOutNode& node, bool onMainTarget);
// The tree at the pass's scale, cut to the widget's outline when the options ask for it.
void drawTree(cairo_t* context, Pass& pass);
void drawWholeFrame(RenderedFrame::State& state, const LaidOutTree& tree, const std::vector<Rect>& bounds,
                    platform::Date now, FrameStart start);

}  // namespace orvel::ui::render_pass
