#include "ui/render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/banded_render.h"
#include "ui/blur.h"
#include "ui/render_state.h"
#include "ui/shape_path.h"
#include "ui/symbols.h"
#include "ui/text_engine.h"
#include "ui/view_node.h"

namespace orvel::ui {
namespace {

// Beyond this many device pixels of σ, blurs run on a smaller copy: the result is smooth anyway.
constexpr double largestDirectSigma = 3;

Rect unite(Rect a, Rect b) {
    if (a.width <= 0 && a.height <= 0) return b;
    if (b.width <= 0 && b.height <= 0) return a;
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

Rect intersect(Rect a, Rect b) {
    const double x = std::max(a.x, b.x);
    const double y = std::max(a.y, b.y);
    const double right = std::min(a.maxX(), b.maxX());
    const double bottom = std::min(a.maxY(), b.maxY());
    if (right <= x || bottom <= y) return {x, y, 0, 0};
    return {x, y, right - x, bottom - y};
}

Rect outset(Rect rect, double amount) {
    return {rect.x - amount, rect.y - amount, rect.width + 2 * amount, rect.height + 2 * amount};
}

DeviceRect intersect(DeviceRect a, DeviceRect b) {
    const int x = std::max(a.x, b.x);
    const int y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= x || bottom <= y) return {x, y, 0, 0};
    return {x, y, right - x, bottom - y};
}

DeviceRect outset(DeviceRect rect, int amount) {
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

// Bounds of what a node draws (root coordinates, before its ancestors' transforms).
std::vector<Rect> computeVisualBounds(const LaidOutTree& tree) {
    std::vector<Rect> bounds(tree.nodes.size());
    for (std::size_t position = tree.nodes.size(); position-- > 0;) {
        const LaidOutNode& node = tree.nodes[position];
        Rect result{};
        if (node.children.empty()) {
            result = node.frame;
        } else {
            for (int child : node.children) result = unite(result, bounds[static_cast<std::size_t>(child)]);
        }
        if (node.kind == NodeKind::shape) result = outset(result, 1);
        if (node.source) {
            if (node.kind == NodeKind::clip) {
                result = intersect(result, node.frame);
            } else if (const auto* shadow = std::get_if<ShadowPayload>(&node.source->payload)) {
                Rect moved{result.x + shadow->x, result.y + shadow->y, result.width, result.height};
                result = unite(result, outset(moved, 3 * shadow->radius + 1));
            } else if (const auto* blur = std::get_if<BlurPayload>(&node.source->payload)) {
                if (blur->opacity == BlurOpacity::transparent) result = outset(result, 3 * blur->radius + 1);
            } else if (const auto* scale = std::get_if<ScalePayload>(&node.source->payload)) {
                const double s = std::fabs(scale->scale);
                result = {node.frame.midX() + (result.x - node.frame.midX()) * s,
                          node.frame.midY() + (result.y - node.frame.midY()) * s, result.width * s, result.height * s};
            }
        }
        bounds[position] = result;
    }
    return bounds;
}

DeviceRect deviceBounds(cairo_t* context, Rect rect) {
    double xs[4] = {rect.x, rect.maxX(), rect.x, rect.maxX()};
    double ys[4] = {rect.y, rect.y, rect.maxY(), rect.maxY()};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (int corner = 0; corner < 4; ++corner) {
        cairo_user_to_device(context, &xs[corner], &ys[corner]);
        left = std::min(left, xs[corner]);
        right = std::max(right, xs[corner]);
        top = std::min(top, ys[corner]);
        bottom = std::max(bottom, ys[corner]);
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return {};
    const double limit = 1 << 20;
    left = std::clamp(std::floor(left), -limit, limit);
    top = std::clamp(std::floor(top), -limit, limit);
    right = std::clamp(std::ceil(right), -limit, limit);
    bottom = std::clamp(std::ceil(bottom), -limit, limit);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

DeviceRect deviceClip(cairo_t* context) {
    cairo_save(context);
    cairo_identity_matrix(context);
    double x1, y1, x2, y2;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    cairo_restore(context);
    return {static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
            static_cast<int>(std::ceil(x2) - std::floor(x1)), static_cast<int>(std::ceil(y2) - std::floor(y1))};
}

double deviceScaleOf(cairo_t* context) {
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    return std::sqrt(std::fabs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
}

void setSource(cairo_t* context, Color color) {
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.opacity);
}

cairo_pattern_t* linearPattern(const LinearGradient& gradient, double x0, double y0, double x1, double y1) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const GradientStop& stop : gradient.stops) {
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue,
                                          stop.color.opacity);
    }
    return pattern;
}

void setGradientSource(cairo_t* context, const LinearGradient& gradient, Rect rect) {
    const double x0 = rect.x + gradient.startPoint.x * rect.width;
    const double y0 = rect.y + gradient.startPoint.y * rect.height;
    const double x1 = rect.x + gradient.endPoint.x * rect.width;
    const double y1 = rect.y + gradient.endPoint.y * rect.height;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    const bool vertical = x0 == x1 && y0 != y1;
    const bool horizontal = y0 == y1 && x0 != x1;
    if ((!vertical && !horizontal) || matrix.xy != 0 || matrix.yx != 0) {
        cairo_pattern_t* pattern = linearPattern(gradient, x0, y0, x1, y1);
        cairo_set_source(context, pattern);
        cairo_pattern_destroy(pattern);
        return;
    }
    // An axis-aligned gradient is drawn once into a strip one pixel across and a device pixel per
    // texel along, then stretched across: far cheaper than evaluating it at every pixel.
    const double start = vertical ? y0 : x0;
    const double length = vertical ? y1 - y0 : x1 - x0;
    const double deviceScale = std::fabs(vertical ? matrix.yy : matrix.xx);
    const int texels = std::clamp(static_cast<int>(std::ceil(std::fabs(length) * deviceScale)), 2, 4096);
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vertical ? 1 : texels, vertical ? texels : 1);
    cairo_t* stripContext = cairo_create(strip);
    cairo_pattern_t* along = vertical ? linearPattern(gradient, 0, 0, 0, texels) : linearPattern(gradient, 0, 0, texels, 0);
    cairo_set_source(stripContext, along);
    cairo_paint(stripContext);
    cairo_pattern_destroy(along);
    cairo_destroy(stripContext);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(strip);
    cairo_surface_destroy(strip);
    // Pattern space: texel t is at user position start + t × length / texels along the axis;
    // across it, the padding repeats the strip's one column (the matrix must stay invertible).
    cairo_matrix_t toStrip;
    const double texelsPerPoint = texels / length;
    if (vertical) {
        cairo_matrix_init(&toStrip, 1, 0, 0, texelsPerPoint, 0, -start * texelsPerPoint);
    } else {
        cairo_matrix_init(&toStrip, texelsPerPoint, 0, 0, 1, -start * texelsPerPoint, 0);
    }
    cairo_pattern_set_matrix(pattern, &toStrip);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // A texel per device pixel along the axis, one value across it: the nearest texel is exact.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(context, pattern);
    cairo_pattern_destroy(pattern);
}

void drawImage(cairo_t* context, ImageSurfaceCache& images, const LaidOutNode& node) {
    const auto& payload = std::get<ImagePayload>(node.source->payload);
    if (!payload.pixels || payload.pixels->width <= 0 || payload.pixels->height <= 0) return;
    double scaleX = 1;
    double scaleY = 1;
    if (payload.resizable) {
        scaleX = node.frame.width / payload.pixels->width;
        scaleY = node.frame.height / payload.pixels->height;
    }
    // Strong reductions are averaged down by a whole factor first; bilinear filtering does the rest.
    const double deviceScale = deviceScaleOf(context) * std::max(scaleX, scaleY);
    int reduction = deviceScale > 0 ? std::clamp(static_cast<int>(1 / deviceScale + 0.25), 1, 16) : 1;
    if (reduction > 2 && reduction % 2 == 1) --reduction;  // even factors start with a fast halving
    cairo_surface_t* surface = images.surface(payload.pixels, reduction);
    if (!surface) return;
    cairo_save(context);
    cairo_translate(context, node.frame.x, node.frame.y);
    cairo_scale(context, scaleX * reduction, scaleY * reduction);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_rectangle(context, 0, 0, static_cast<double>(payload.pixels->width) / reduction,
                    static_cast<double>(payload.pixels->height) / reduction);
    cairo_fill(context);
    cairo_restore(context);
}

double progressFraction(const LaidOutNode& node, platform::Date now) {
    double fraction = 0;
    if (node.progressValue) {
        const ProgressValue& value = *node.progressValue;
        fraction = value.total > 0 ? value.value / value.total : 0;
    } else if (node.progressInterval) {
        const double length = node.progressInterval->end.secondsSince(node.progressInterval->start);
        fraction = length > 0 ? now.secondsSince(node.progressInterval->start) / length : 1;
    }
    if (!std::isfinite(fraction)) fraction = 0;
    return std::clamp(fraction, 0.0, 1.0);
}

void drawProgress(cairo_t* context, const LaidOutNode& node, platform::Date now) {
    const double fraction = progressFraction(node, now);
    const Color tint = node.tint.value_or(Color::systemBlue);
    const Rect& frame = node.frame;
    cairo_new_path(context);
    appendRoundedRectPath(context, frame, frame.height / 2, CornerStyle::circular);
    setSource(context, tint.withOpacity(0.25));
    cairo_fill(context);
    if (fraction > 0) {
        cairo_new_path(context);
        appendRoundedRectPath(context, {frame.x, frame.y, frame.width * fraction, frame.height}, frame.height / 2,
                              CornerStyle::circular);
        setSource(context, tint);
        cairo_fill(context);
    }
}

void drawTimer(cairo_t* context, const LaidOutNode& node, platform::Date now) {
    if (!node.resolvedText || !node.timerStart) return;
    ResolvedText text = *node.resolvedText;
    text.content = timerString(now.secondsSince(*node.timerStart));
    const double width = measuredWidth(text);
    Rect frame = node.frame;
    switch (text.alignment) {
        case TextAlignment::leading: break;
        case TextAlignment::center: frame.x += (frame.width - width) / 2; break;
        case TextAlignment::trailing: frame.x += frame.width - width; break;
    }
    frame.width = width;
    text.alignment = TextAlignment::leading;
    drawText(context, text, frame, node.color.value_or(Color::black()));
}

void drawLeaf(cairo_t* context, const Pass& pass, const LaidOutNode& node) {
    const Rect& frame = node.frame;
    switch (node.kind) {
        case NodeKind::color:
            cairo_rectangle(context, frame.x, frame.y, frame.width, frame.height);
            setSource(context, *node.color);
            cairo_fill(context);
            break;
        case NodeKind::gradient:
            cairo_rectangle(context, frame.x, frame.y, frame.width, frame.height);
            setGradientSource(context, *node.gradient, frame);
            cairo_fill(context);
            break;
        case NodeKind::shape: {
            const auto& payload = std::get<ShapePayload>(node.source->payload);
            const double containerRadius =
                containerRelativeRadius(frame, pass.tree.size, pass.tree.containerCornerRadius);
            cairo_new_path(context);
            if (payload.fill == ShapeFill::strokeBorder) {
                const double half = payload.lineWidth / 2;
                Rect inner{frame.x + half, frame.y + half, frame.width - payload.lineWidth, frame.height - payload.lineWidth};
                Shape shape = payload.shape;
                shape.cornerRadius = std::max(0.0, shape.cornerRadius - half);
                appendShapePath(context, shape, inner, std::max(0.0, containerRadius - half));
                cairo_set_line_width(context, payload.lineWidth);
                cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
                cairo_set_line_join(context, CAIRO_LINE_JOIN_MITER);
                cairo_set_miter_limit(context, 10);
                setSource(context, *node.color);
                cairo_stroke(context);
                break;
            }
            appendShapePath(context, payload.shape, frame, containerRadius);
            if (node.gradient) {
                setGradientSource(context, *node.gradient, frame);
            } else {
                setSource(context, *node.color);
            }
            cairo_fill(context);
            break;
        }
        case NodeKind::image: drawImage(context, pass.images, node); break;
        case NodeKind::symbol:
            drawSymbol(context, *node.symbolName, frame, node.color.value_or(Color::black()), node.secondaryColor);
            break;
        case NodeKind::text:
            if (node.resolvedText) drawText(context, *node.resolvedText, frame, node.color.value_or(Color::black()));
            break;
        case NodeKind::timerText: drawTimer(context, node, pass.now); break;
        case NodeKind::progress: drawProgress(context, node, pass.now); break;
        default: break;
    }
}

bool isLive(const LaidOutNode& node) {
    return node.kind == NodeKind::timerText || (node.kind == NodeKind::progress && node.progressInterval);
}

void drawNode(cairo_t* context, Pass& pass, int index, bool onMainTarget);

void drawChildren(cairo_t* context, Pass& pass, const LaidOutNode& node, bool onMainTarget) {
    for (int child : node.children) drawNode(context, pass, child, onMainTarget);
}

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
    cairo_translate(context, region.x + dx, region.y + dy);
    cairo_scale(context, reduction, reduction);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), reduction > 1 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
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

void capturePatch(cairo_t* context, Pass& pass, int index, bool onMainTarget) {
    LivePatch patch;
    patch.node = index;
    patch.drawnOffscreen = !onMainTarget || pass.insideEffect;
    if (onMainTarget) {
        const FramePixels& frame = pass.frame;
        patch.region = intersect(intersect(deviceBounds(context, pass.tree.nodes[static_cast<std::size_t>(index)].frame),
                                           DeviceRect{0, 0, frame.width, frame.height}),
                                 deviceClip(context));
        if (!patch.region.empty()) {
            // Within the clip, so within this thread's band of the frame.
            cairo_surface_flush(cairo_get_target(context));
            const std::size_t rowBytes = static_cast<std::size_t>(patch.region.width) * 4;
            patch.pixels.resize(rowBytes * static_cast<std::size_t>(patch.region.height));
            for (int row = 0; row < patch.region.height; ++row) {
                std::memcpy(patch.pixels.data() + rowBytes * static_cast<std::size_t>(row),
                            frame.data + static_cast<std::ptrdiff_t>(patch.region.y + row) * frame.stride + patch.region.x * 4,
                            rowBytes);
            }
        }
    }
    // A live element that shows nowhere here needs nothing from a live redraw.
    if (patch.region.empty() && !patch.drawnOffscreen) return;
    pass.livePatches->push_back(std::move(patch));
}

// Whether a leaf can draw inside the clip. Glyphs may reach a little past their frame (accents,
// overhangs), so texts and symbols are given half their height of slack.
bool mayTouchClip(cairo_t* context, const Pass& pass, int index) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    double slack = 1;
    if (node.kind == NodeKind::text || node.kind == NodeKind::timerText || node.kind == NodeKind::symbol) {
        slack += std::fabs(node.frame.height) / 2;
    }
    const DeviceRect bounds = deviceBounds(context, outset(pass.visualBounds[static_cast<std::size_t>(index)], slack));
    return !intersect(bounds, pass.liveNode >= 0 ? pass.liveArea : deviceClip(context)).empty();
}

void drawNode(cairo_t* context, Pass& pass, int index, bool onMainTarget) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    if (pass.liveNode >= 0) {
        // A live redraw: what was drawn before the live element is in its patch already.
        if (node.subtreeEnd <= pass.liveNode) return;
        if (node.children.empty() && index < pass.liveNode) return;
        DeviceRect touched = intersect(deviceBounds(context, pass.visualBounds[static_cast<std::size_t>(index)]),
                                       pass.liveArea);
        if (touched.empty()) return;
    }
    if (node.kind == NodeKind::containerBackground && node.children.size() == 2 &&
        pass.options.containerBackground == ContainerBackgroundDrawing::skip) {
        drawNode(context, pass, node.children[1], onMainTarget);
        return;
    }
    if (node.kind == NodeKind::button && node.disabled &&
        (node.parent < 0 || !pass.tree.nodes[static_cast<std::size_t>(node.parent)].disabled)) {
        drawWithOpacity(context, pass, index, 0.5);
        return;
    }
    if (node.children.empty()) {
        if (isLive(node) && pass.livePatches) capturePatch(context, pass, index, onMainTarget);
        // Every band of a frame walks the whole tree: what lies in other bands is passed by.
        if (!mayTouchClip(context, pass, index)) return;
        cairo_save(context);
        drawLeaf(context, pass, node);
        cairo_restore(context);
        return;
    }
    switch (node.kind) {
        case NodeKind::clip: {
            cairo_save(context);
            cairo_new_path(context);
            appendShapePath(context, *node.shape, node.frame,
                            containerRelativeRadius(node.frame, pass.tree.size, pass.tree.containerCornerRadius));
            cairo_clip(context);
            drawChildren(context, pass, node, onMainTarget);
            cairo_restore(context);
            return;
        }
        case NodeKind::scaleEffect: {
            const double scale = std::get<ScalePayload>(node.source->payload).scale;
            if (scale == 0) return;
            cairo_save(context);
            cairo_translate(context, node.frame.midX(), node.frame.midY());
            cairo_scale(context, scale, scale);
            cairo_translate(context, -node.frame.midX(), -node.frame.midY());
            drawChildren(context, pass, node, onMainTarget);
            cairo_restore(context);
            return;
        }
        case NodeKind::shadow:
            drawShadow(context, pass, index, std::get<ShadowPayload>(node.source->payload), onMainTarget);
            return;
        case NodeKind::blur: drawBlur(context, pass, index, std::get<BlurPayload>(node.source->payload)); return;
        case NodeKind::opacity: {
            const double opacity = std::get<OpacityPayload>(node.source->payload).opacity;
            if (opacity >= 1) break;
            if (opacity > 0) drawWithOpacity(context, pass, index, opacity);
            return;
        }
        default: break;
    }
    drawChildren(context, pass, node, onMainTarget);
}

void drawTree(cairo_t* context, Pass& pass) {
    const RenderOptions& options = pass.options;
    cairo_save(context);
    cairo_scale(context, options.scale, options.scale);
    if (!pass.tree.nodes.empty()) drawNode(context, pass, 0, true);
    if (options.clipToContainerShape) {
        // Cut to the widget's outline once at the end rather than clipping every operation:
        // DEST_IN is unbounded, so everything outside the outline is cleared; only the corners
        // can be outside it, so only they are touched.
        const Size size = pass.tree.size;
        // Whole device pixels, so that the clip is a plain region.
        const double corner =
            std::ceil((std::min(options.containerCornerRadius * continuousCornerExtent, std::min(size.width, size.height) / 2) + 1) *
                      options.scale);
        const double right = std::ceil(size.width * options.scale - 1e-9);
        const double bottom = std::ceil(size.height * options.scale - 1e-9);
        const Point corners[] = {{0, 0}, {right - corner, 0}, {0, bottom - corner}, {right - corner, bottom - corner}};
        // A live redraw away from the corners has nothing there to cut.
        const bool reachesCorner = pass.liveNode < 0 || std::any_of(std::begin(corners), std::end(corners), [&](Point origin) {
            const DeviceRect square{static_cast<int>(origin.x), static_cast<int>(origin.y), static_cast<int>(corner),
                                    static_cast<int>(corner)};
            return !intersect(square, pass.liveArea).empty();
        });
        if (reachesCorner) {
            cairo_save(context);
            cairo_identity_matrix(context);
            cairo_new_path(context);
            for (Point origin : corners) cairo_rectangle(context, origin.x, origin.y, corner, corner);
            cairo_restore(context);
            cairo_clip(context);
            cairo_new_path(context);
            appendRoundedRectPath(context, {0, 0, size.width, size.height}, options.containerCornerRadius,
                                  CornerStyle::continuous);
            cairo_set_operator(context, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_rgba(context, 0, 0, 0, 1);
            cairo_fill(context);
        }
    }
    cairo_restore(context);
}

double validScale(double scale) { return std::isfinite(scale) && scale > 0 ? std::min(scale, 8.0) : 1; }

// Every band draws the whole tree with its own picture surfaces; leaves outside it are passed by.
void drawWholeFrame(RenderedFrame::State& state, const LaidOutTree& tree, const std::vector<Rect>& bounds,
                    platform::Date now, FrameStart start) {
    drawInBands(state, start, [&](cairo_t* context, const FramePixels& pixels, std::vector<LivePatch>& patches) {
        ImageSurfaceCache images;
        Pass pass{tree, bounds, state.options, images, pixels, &patches, now};
        drawTree(context, pass);
    });
}

}  // namespace

RenderedFrame::RenderedFrame() : state_(std::make_unique<State>()) {}
RenderedFrame::~RenderedFrame() = default;
RenderedFrame::RenderedFrame(RenderedFrame&&) noexcept = default;
RenderedFrame& RenderedFrame::operator=(RenderedFrame&&) noexcept = default;

int RenderedFrame::pixelWidth() const { return state_->surface ? cairo_image_surface_get_width(state_->surface) : 0; }
int RenderedFrame::pixelHeight() const { return state_->surface ? cairo_image_surface_get_height(state_->surface) : 0; }
double RenderedFrame::scale() const { return state_->options.scale; }
cairo_surface_t* RenderedFrame::surface() const { return state_->surface; }

std::vector<Rect> RenderedFrame::liveElementAreas() const {
    std::vector<Rect> areas;
    const double scale = state_->options.scale;
    for (const LivePatch& patch : state_->livePatches) {
        const DeviceRect drawn = patch.redrawn.value_or(patch.region);
        if (patch.drawnOffscreen || drawn.empty()) continue;
        areas.push_back({drawn.x / scale, drawn.y / scale, drawn.width / scale, drawn.height / scale});
    }
    return areas;
}

bool RenderedFrame::hasLiveElementsInsideEffects() const {
    return std::any_of(state_->livePatches.begin(), state_->livePatches.end(),
                       [](const LivePatch& patch) { return patch.drawnOffscreen; });
}

PixelRGBA RenderedFrame::pixel(int x, int y) const {
    if (!state_->surface || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    const std::uint8_t* data = cairo_image_surface_get_data(state_->surface);
    const int stride = cairo_image_surface_get_stride(state_->surface);
    std::uint32_t value;
    std::memcpy(&value, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 24)};
}

RenderedFrame renderTree(const LaidOutTree& tree, const RenderOptions& options) {
    RenderedFrame frame;
    RenderedFrame::State& state = frame.state();
    state.options = options;
    state.options.scale = validScale(options.scale);
    const int width = std::max(1, static_cast<int>(std::ceil(tree.size.width * state.options.scale - 1e-9)));
    const int height = std::max(1, static_cast<int>(std::ceil(tree.size.height * state.options.scale - 1e-9)));
    state.surface = createFrameSurface(std::min(width, 16384), std::min(height, 16384));
    if (cairo_surface_status(state.surface) != CAIRO_STATUS_SUCCESS) return frame;
    drawWholeFrame(state, tree, computeVisualBounds(tree), options.now, FrameStart::blank);
    return frame;
}

namespace {

// The part of a live element's patch that can look different at `now` than at `before`: for a
// progress bar on the frame's own scale, the columns around the ends of its fill, where the bar
// is long enough that both fills share their left cap; all of the patch otherwise.
DeviceRect changedArea(const LivePatch& patch, const LaidOutTree& tree, double scale, platform::Date before,
                       platform::Date now) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(patch.node)];
    if (node.kind != NodeKind::progress) return patch.region;
    for (int parent = node.parent; parent >= 0; parent = tree.nodes[static_cast<std::size_t>(parent)].parent) {
        if (tree.nodes[static_cast<std::size_t>(parent)].kind == NodeKind::scaleEffect) return patch.region;
    }
    const double shorter = std::min(progressFraction(node, before), progressFraction(node, now));
    const double longer = std::max(progressFraction(node, before), progressFraction(node, now));
    const Rect& bar = node.frame;
    // The end cap is half the bar's height wide; a pixel of anti-aliasing on either side.
    const double reach = bar.height / 2 + 1;
    if (bar.width * shorter < bar.height + 2) return patch.region;
    const double left = std::floor((bar.x + bar.width * shorter - reach) * scale) - 1;
    const double right = std::ceil((bar.x + bar.width * longer + reach) * scale) + 1;
    const DeviceRect columns{static_cast<int>(left), patch.region.y, static_cast<int>(right - left), patch.region.height};
    return intersect(patch.region, columns);
}

}  // namespace

void redrawLiveElements(RenderedFrame& frame, const LaidOutTree& tree, platform::Date now) {
    RenderedFrame::State& state = frame.state();
    if (!state.surface || cairo_surface_status(state.surface) != CAIRO_STATUS_SUCCESS) return;
    const platform::Date before = state.options.now;
    state.options.now = now;
    const std::vector<Rect> bounds = computeVisualBounds(tree);
    const bool needsFullRedraw = std::any_of(state.livePatches.begin(), state.livePatches.end(),
                                             [](const LivePatch& patch) { return patch.drawnOffscreen; });
    if (needsFullRedraw) {
        drawWholeFrame(state, tree, bounds, now, FrameStart::cleared);
        return;
    }
    const FramePixels pixels = framePixels(state.surface);
    std::uint8_t* data = cairo_image_surface_get_data(state.surface);
    for (LivePatch& patch : state.livePatches) {
        patch.redrawn = DeviceRect{};
        if (patch.region.empty() || patch.node < 0 || static_cast<std::size_t>(patch.node) >= tree.nodes.size()) continue;
        const DeviceRect area = changedArea(patch, tree, state.options.scale, before, now);
        if (area.empty()) continue;
        patch.redrawn = area;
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
        cairo_rectangle(context, area.x, area.y, area.width, area.height);
        cairo_clip(context);
        Pass pass{tree, bounds, state.options, state.images, pixels, nullptr, now};
        pass.liveNode = patch.node;
        pass.liveArea = area;
        drawTree(context, pass);
        cairo_destroy(context);
    }
    cairo_surface_flush(state.surface);
    state.images.clear();
}

}  // namespace orvel::ui
