/*
 * Moves a drawn frame to a new time by repainting only its live patches. For each patch, its saved
 * pixels are copied back over the area that may differ, then the tree is drawn again clipped to
 * that area. If even one patch was drawn offscreen, the whole frame is redrawn instead. The time
 * last drawn stays in the frame's state, so each call compares against the previous one.
 */
#include "ui/live_redraw.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render_pass.h"
#include "ui/render_state.h"

namespace orvel::ui {
namespace {

using render_pass::intersect;

// The part of a live element's patch that can look different at `now` than at `before`: for a
// progress bar on the frame's own scale, the columns around the ends of its fill, where the bar
// is long enough that both fills share their left cap; all of the patch otherwise.
DeviceRect changedArea(const LivePatch& patch, const LaidOutTree& tree, double scale, platform::Date before,
                       platform::Date now) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(patch.node)];
    if (node.kind != NodeKind::progress) return patch.region;
    for (int parent = node.parent; parent >= 0; parent = tree.nodes[static_cast<std::size_t>(parent)].parent) {
        // Node frames are measured before scale effects, so under one the columns computed below
        // would miss where the bar is drawn.
        if (tree.nodes[static_cast<std::size_t>(parent)].kind == NodeKind::scaleEffect) return patch.region;
    }
    const double shorter = std::min(render_pass::progressFraction(node, before), render_pass::progressFraction(node, now));
    const double longer = std::max(render_pass::progressFraction(node, before), render_pass::progressFraction(node, now));
    const Rect& bar = node.frame;
    // The end cap is half the bar's height wide; a pixel of anti-aliasing on either side.
    const double reach = bar.height / 2 + 1;
    if (bar.width * shorter < bar.height + 2) return patch.region;
    // For a bar at x 10, 100 wide and 6 high, at scale 2, going from 0.5 to 0.75: reach is 4, left
    // is 111 and right 179, so 68 columns are redrawn.
    const double left = std::floor((bar.x + bar.width * shorter - reach) * scale) - 1;
    const double right = std::ceil((bar.x + bar.width * longer + reach) * scale) + 1;
    const DeviceRect columns{static_cast<int>(left), patch.region.y, static_cast<int>(right - left), patch.region.height};
    // Staying inside the patch keeps the caller's row copy within the saved pixels.
    return intersect(patch.region, columns);
}

}  // namespace

void redrawLiveElements(RenderedFrame& frame, const LaidOutTree& tree, platform::Date now) {
    RenderedFrame::State& state = frame.state();
    if (!state.surface || cairo_surface_status(state.surface) != CAIRO_STATUS_SUCCESS) return;
    // Read before the new time overwrites it; changedArea needs both.
    const platform::Date before = state.options.now;
    state.options.now = now;
    const std::vector<Rect> bounds = render_pass::computeVisualBounds(tree);
    const bool needsFullRedraw = std::any_of(state.livePatches.begin(), state.livePatches.end(),
                                             [](const LivePatch& patch) { return patch.drawnOffscreen; });
    if (needsFullRedraw) {
        render_pass::drawWholeFrame(state, tree, bounds, now, FrameStart::cleared);
        return;
    }
    const FramePixels pixels = framePixels(state.surface);
    std::uint8_t* data = cairo_image_surface_get_data(state.surface);
    for (LivePatch& patch : state.livePatches) {
        // Reset first, so a patch skipped below does not keep the area of an earlier redraw.
        patch.redrawn = DeviceRect{};
        if (patch.region.empty() || patch.node < 0 || static_cast<std::size_t>(patch.node) >= tree.nodes.size()) continue;
        const DeviceRect area = changedArea(patch, tree, state.options.scale, before, now);
        if (area.empty()) continue;
        patch.redrawn = area;
        // Cairo drew the previous patch on this surface; its pending drawing must land before the
        // bytes are written directly.
        cairo_surface_flush(state.surface);
        const std::size_t patchRowBytes = static_cast<std::size_t>(patch.region.width) * 4;
        const std::size_t rowBytes = static_cast<std::size_t>(area.width) * 4;
        for (int row = area.y - patch.region.y; row < area.y - patch.region.y + area.height; ++row) {
            std::memcpy(data + static_cast<std::ptrdiff_t>(patch.region.y + row) * pixels.stride + area.x * 4,
                        patch.pixels.data() + patchRowBytes * static_cast<std::size_t>(row) +
                            static_cast<std::size_t>(area.x - patch.region.x) * 4,
                        rowBytes);
        }
        cairo_surface_mark_dirty_rectangle(state.surface, area.x, area.y, area.width, area.height);
        cairo_t* context = cairo_create(state.surface);
        // Pixels outside the area were not restored, so drawing there would blend over what is
        // already painted.
        cairo_rectangle(context, area.x, area.y, area.width, area.height);
        cairo_clip(context);
        render_pass::Pass pass{tree, bounds, state.options, state.images, pixels, nullptr, now};
        pass.liveNode = patch.node;
        pass.liveArea = area;
        render_pass::drawTree(context, pass);
        cairo_destroy(context);
    }
    cairo_surface_flush(state.surface);
    state.images.clear();
}

}  // namespace orvel::ui
