#include "ui/render_effects.h"

#include <algorithm>
#include <cmath>

#include "ui/bilinear_upscale.h"
#include "ui/blur.h"

namespace orvel::ui::render_pass {
namespace {

// Beyond this many device pixels of σ, blurs run on a smaller copy: the result is smooth anyway.
constexpr double largestDirectSigma = 3;

// Draws the node's children into a new surface covering `region` (device pixels of the current
// target), at 1/`reduction` of the resolution.
cairo_surface_t* drawOffscreen(cairo_t* context, Pass& pass, const LaidOutNode& node, DeviceRect region, int reduction) {
    const int width = std::max(1, (region.width + reduction - 1) / reduction);
    const int height = std::max(1, (region.height + reduction - 1) / reduction);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* offscreen = cairo_create(surface);
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    cairo_scale(offscreen, 1.0 / reduction, 1.0 / reduction);
    cairo_translate(offscreen, -region.x, -region.y);
    cairo_transform(offscreen, &matrix);
    // An effect needs the whole subtree. A live element drawn here leaves no pixels to patch,
    // only the note that a live redraw must draw the whole frame again.
    Pass inner = pass;
    inner.liveNode = -1;
    inner.gridX = (pass.gridX + region.x) / reduction;
    inner.gridY = (pass.gridY + region.y) / reduction;
    drawChildren(offscreen, inner, node, false);
    cairo_destroy(offscreen);
    cairo_surface_flush(surface);
    return surface;
}

void paintOffscreen(cairo_t* context, cairo_surface_t* surface, DeviceRect region, int reduction, double dx, double dy) {
    cairo_save(context);
    cairo_identity_matrix(context);
    if (reduction > 1) {
        // Scaled up here and put down pixel for pixel: Cairo's own bilinear scaling weighs the
        // same pixels alike but costs several times as much.
        const double originX = region.x + dx;
        const double originY = region.y + dy;
        const DeviceRect reach{static_cast<int>(std::floor(originX)) - reduction, static_cast<int>(std::floor(originY)) - reduction,
                               (cairo_image_surface_get_width(surface) + 2) * reduction + 1,
                               (cairo_image_surface_get_height(surface) + 2) * reduction + 1};
        const DeviceRect area = intersect(reach, deviceClip(context));
        if (cairo_surface_t* upscaled = upscaleBilinear(surface, originX, originY, reduction, area)) {
            cairo_set_source_surface(context, upscaled, area.x, area.y);
            cairo_paint(context);
            cairo_surface_destroy(upscaled);
        }
        cairo_restore(context);
        return;
    }
    cairo_translate(context, region.x + dx, region.y + dy);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_NONE);
    cairo_paint(context);
    cairo_restore(context);
}

int reductionFor(double deviceSigma) {
    if (deviceSigma <= largestDirectSigma) return 1;
    const int reduction = std::clamp(static_cast<int>(deviceSigma / largestDirectSigma), 1, 16);
    return reduction > 2 && reduction % 2 == 1 ? reduction - 1 : reduction;  // even factors start with a fast halving
}

// How far (device pixels) the pixels that a blurred result depends on lie from it: the three box
// passes on the reduced copy, a reduced pixel either side for scaling it back bilinearly, and a
// shadow's `offset`. A band drawn with this much of its surroundings equals the whole frame there.
int effectReach(double deviceSigma, int reduction, double offset) {
    const int boxWidth = boxBlurWidth(deviceSigma / reduction);
    const int boxReach = boxWidth < 2 ? 0 : 3 * (boxWidth / 2);
    return (boxReach + 2) * reduction + static_cast<int>(std::ceil(offset)) + 1;
}

int floorToMultiple(int value, int step) {
    const int remainder = value % step;
    return remainder < 0 ? value - remainder - step : value - remainder;
}

// What an effect draws off-screen: what it covers (device pixels) within `reach` of the clip,
// widened to start on the grid of its reduction.
DeviceRect offscreenRegion(cairo_t* context, const Pass& pass, DeviceRect covered, int reach, int reduction) {
    const DeviceRect region = intersect(covered, outset(deviceClip(context), reach));
    if (region.empty()) return region;
    const int left = floorToMultiple(pass.gridX + region.x, reduction) - pass.gridX;
    const int top = floorToMultiple(pass.gridY + region.y, reduction) - pass.gridY;
    return {left, top, region.x + region.width - left, region.y + region.height - top};
}

}  // namespace

void drawBlur(cairo_t* context, Pass& pass, int index, const BlurPayload& blur) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    const double sigma = blur.radius * deviceScaleOf(context);
    const int spread = static_cast<int>(std::ceil(3 * sigma)) + 1;
    const int reduction = reductionFor(sigma);
    Rect content{};
    for (int child : node.children) content = unite(content, pass.visualBounds[static_cast<std::size_t>(child)]);
    DeviceRect covered = outset(deviceBounds(context, content), spread);
    if (blur.opacity == BlurOpacity::opaque) covered = intersect(covered, deviceBounds(context, node.frame));
    const DeviceRect region = offscreenRegion(context, pass, covered, effectReach(sigma, reduction, 0), reduction);
    if (region.empty()) return;
    cairo_surface_t* surface = drawOffscreen(context, pass, node, region, reduction);
    gaussianBlur(surface, sigma / reduction);
    if (blur.opacity == BlurOpacity::opaque) makeOpaque(surface);
    cairo_save(context);
    if (blur.opacity == BlurOpacity::opaque) {
        cairo_rectangle(context, node.frame.x, node.frame.y, node.frame.width, node.frame.height);
        cairo_clip(context);
    }
    paintOffscreen(context, surface, region, reduction, 0, 0);
    cairo_restore(context);
    cairo_surface_destroy(surface);
}

void drawShadow(cairo_t* context, Pass& pass, int index, const ShadowPayload& shadow, bool onMainTarget) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    const double sigma = shadow.radius * deviceScaleOf(context);
    double dx = shadow.x;
    double dy = shadow.y;
    cairo_user_to_device_distance(context, &dx, &dy);
    const double offset = std::max(std::fabs(dx), std::fabs(dy));
    const int spread = static_cast<int>(std::ceil(3 * sigma + offset)) + 1;
    const int reduction = reductionFor(sigma);
    Rect content{};
    for (int child : node.children) content = unite(content, pass.visualBounds[static_cast<std::size_t>(child)]);
    const DeviceRect region = offscreenRegion(context, pass, outset(deviceBounds(context, content), spread),
                                              effectReach(sigma, reduction, offset), reduction);
    if (region.empty()) return;
    // The shadow comes from the content drawn at the blur's reduced resolution; the content
    // itself is then drawn straight onto the target. Only its alpha is blurred, then coloured.
    cairo_surface_t* mask = drawOffscreen(context, pass, node, region, reduction);
    gaussianBlurAlpha(mask, sigma / reduction);
    colorizeAlpha(mask, shadow.color.red, shadow.color.green, shadow.color.blue, shadow.color.opacity);
    paintOffscreen(context, mask, region, reduction, dx, dy);
    cairo_surface_destroy(mask);
    const bool wasInsideEffect = pass.insideEffect;
    pass.insideEffect = true;
    drawChildren(context, pass, node, onMainTarget);
    pass.insideEffect = wasInsideEffect;
}

void drawWithOpacity(cairo_t* context, Pass& pass, int index, double opacity) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    // A group is as large as the clip: limit it to what the subtree draws.
    const DeviceRect bounds = intersect(deviceBounds(context, pass.visualBounds[static_cast<std::size_t>(index)]),
                                        deviceClip(context));
    if (bounds.empty()) return;
    cairo_save(context);
    cairo_save(context);
    cairo_identity_matrix(context);
    cairo_rectangle(context, bounds.x, bounds.y, bounds.width, bounds.height);
    cairo_restore(context);
    cairo_clip(context);
    cairo_push_group(context);
    drawChildren(context, pass, node, false);
    cairo_pop_group_to_source(context);
    cairo_paint_with_alpha(context, opacity);
    cairo_restore(context);
}

}  // namespace orvel::ui::render_pass
