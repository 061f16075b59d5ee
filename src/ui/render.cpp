/*
 * Turns a laid-out tree of nodes into pixels with Cairo. renderTree fixes the scale and surface
 * size, computes how far each node's drawing reaches, and has bands of the frame drawn through
 * drawWholeFrame; each band runs drawTree, which walks the nodes from index 0 with drawNode and
 * finally cuts the corners to the container's outline. Containers change the context's matrix,
 * clip or target around their children, and leaves do the painting. The Pass carries what a walk
 * shares: tree, bounds, options, image cache, time and live patches. Elements that change with
 * time have the pixels beneath them saved just before they are drawn, so that a live redraw can
 * start from there.
 */
#include "ui/render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/banded_render.h"
#include "ui/render_effects.h"
#include "ui/render_pass.h"
#include "ui/render_state.h"
#include "ui/shape_path.h"
#include "ui/symbols.h"
#include "ui/text_engine.h"
#include "ui/view_node.h"

namespace orvel::ui {
namespace render_pass {

// Bounds of what a node draws (root coordinates, before its ancestors' transforms).
std::vector<Rect> computeVisualBounds(const LaidOutTree& tree) {
    std::vector<Rect> bounds(tree.nodes.size());
    // From the last node to the first: a parent comes before its children in the list, so their
    // bounds are complete when the parent unites them.
    for (std::size_t position = tree.nodes.size(); position-- > 0;) {
        const LaidOutNode& node = tree.nodes[position];
        Rect result{};
        if (node.children.empty()) {
            result = node.frame;
        } else {
            for (int child : node.children) result = unite(result, bounds[static_cast<std::size_t>(child)]);
        }
        // A border is stroked wholly inside the frame, so one point of slack is enough for any
        // line width.
        if (node.kind == NodeKind::shape) result = outset(result, 1);
        if (node.source) {
            if (node.kind == NodeKind::clip) {
                // Nothing shows outside the clip's frame, however far the children reach, so the
                // bounds shrink here and let more bands pass the node by.
                result = intersect(result, node.frame);
            } else if (const auto* shadow = std::get_if<ShadowPayload>(&node.source->payload)) {
                // The content itself joined with its moved and spread copy. Content of 100 × 20 at
                // the origin with radius 4 and y 2 is widened by 3 × 4 + 1 = 13, so the shadow
                // covers -13 to 113 across and -11 to 35 down.
                Rect moved{result.x + shadow->x, result.y + shadow->y, result.width, result.height};
                result = unite(result, outset(moved, 3 * shadow->radius + 1));
            } else if (const auto* blur = std::get_if<BlurPayload>(&node.source->payload)) {
                // Only a transparent blur spreads past its content; the other kind keeps the
                // content's bounds.
                if (blur->opacity == BlurOpacity::transparent) result = outset(result, 3 * blur->radius + 1);
            } else if (const auto* scale = std::get_if<ScalePayload>(&node.source->payload)) {
                const double s = std::fabs(scale->scale);
                // Scaled about the centre of the frame, as drawNode does it. With a frame and
                // content from 0 to 100 and a scale of 0.5, x becomes 50 + (0 - 50) × 0.5 = 25 and
                // the width 50.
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
    // A coordinate that is not finite cannot be converted to an integer, so such a rectangle
    // counts as empty.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return {};
    // Clamped to ±1048576 before the conversion, so that neither an edge nor the difference of two
    // edges overflows an int.
    const double limit = 1 << 20;
    left = std::clamp(std::floor(left), -limit, limit);
    top = std::clamp(std::floor(top), -limit, limit);
    right = std::clamp(std::ceil(right), -limit, limit);
    bottom = std::clamp(std::ceil(bottom), -limit, limit);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

DeviceRect deviceClip(cairo_t* context) {
    cairo_save(context);
    // Cairo reports the clip in user coordinates; with the identity matrix those are device
    // pixels. The restore brings the caller's matrix back.
    cairo_identity_matrix(context);
    double x1, y1, x2, y2;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    cairo_restore(context);
    return {static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
            static_cast<int>(std::ceil(x2) - std::floor(x1)), static_cast<int>(std::ceil(y2) - std::floor(y1))};
}

// The square root of the factor by which the matrix enlarges areas, which rotation and mirroring
// leave alone. A scale of 2 on both axes has determinant 4 and gives 2; unequal scales give their
// geometric mean.
double deviceScaleOf(cairo_t* context) {
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    return std::sqrt(std::fabs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
}

namespace {

void setSource(cairo_t* context, Color color) {
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.opacity);
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* linearPattern(const LinearGradient& gradient, double x0, double y0, double x1, double y1) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const GradientStop& stop : gradient.stops) {
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue,
                                          stop.color.opacity);
    }
    return pattern;
}

// The gradient's points are fractions of the rectangle: a start of 0.5 in a rectangle at x 10 with
// width 40 lies at 30. The source stays set on the context for the caller's fill.
void setGradientSource(cairo_t* context, const LinearGradient& gradient, Rect rect) {
    const double x0 = rect.x + gradient.startPoint.x * rect.width;
    const double y0 = rect.y + gradient.startPoint.y * rect.height;
    const double x1 = rect.x + gradient.endPoint.x * rect.width;
    const double y1 = rect.y + gradient.endPoint.y * rect.height;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    const bool vertical = x0 == x1 && y0 != y1;
    const bool horizontal = y0 == y1 && x0 != x1;
    // Slanted gradients and rotated contexts take Cairo's own gradient. So does one whose two
    // points coincide, which guarantees that the length divided by below is not zero.
    if ((!vertical && !horizontal) || matrix.xy != 0 || matrix.yx != 0) {
        cairo_pattern_t* pattern = linearPattern(gradient, x0, y0, x1, y1);
        cairo_set_source(context, pattern);
        // The context holds its own reference to the pattern, so ours is given up at once.
        cairo_pattern_destroy(pattern);
        return;
    }
    // An axis-aligned gradient is drawn once into a strip one pixel across and a device pixel per
    // texel along, then stretched across: far cheaper than evaluating it at every pixel.
    const double start = vertical ? y0 : x0;
    // Negative when the gradient runs upwards or leftwards. The sign is kept for the matrix below,
    // while the texel count takes the absolute value.
    const double length = vertical ? y1 - y0 : x1 - x0;
    const double deviceScale = std::fabs(vertical ? matrix.yy : matrix.xx);
    // A length of 50.3 points at a device scale of 2 needs 100.6 texels and gets 101. Past 4096
    // device pixels one texel covers more than one of them.
    const int texels = std::clamp(static_cast<int>(std::ceil(std::fabs(length) * deviceScale)), 2, 4096);
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vertical ? 1 : texels, vertical ? texels : 1);
    cairo_t* stripContext = cairo_create(strip);
    cairo_pattern_t* along = vertical ? linearPattern(gradient, 0, 0, 0, texels) : linearPattern(gradient, 0, 0, texels, 0);
    cairo_set_source(stripContext, along);
    cairo_paint(stripContext);
    cairo_pattern_destroy(along);
    cairo_destroy(stripContext);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(strip);
    // The pattern keeps the strip alive through its own reference.
    cairo_surface_destroy(strip);
    // Pattern space: texel t is at user position start + t × length / texels along the axis;
    // across it, the padding repeats the strip's one column (the matrix must stay invertible).
    cairo_matrix_t toStrip;
    // A pattern's matrix leads from user space to pattern space, the inverse of the position
    // formula above. From start 100 with length -100 and 200 texels this is -2, and the offset is
    // 200: y 100 falls on texel 0 and y 0 on the strip's far end.
    const double texelsPerPoint = texels / length;
    if (vertical) {
        cairo_matrix_init(&toStrip, 1, 0, 0, texelsPerPoint, 0, -start * texelsPerPoint);
    } else {
        cairo_matrix_init(&toStrip, texelsPerPoint, 0, 0, 1, -start * texelsPerPoint, 0);
    }
    cairo_pattern_set_matrix(pattern, &toStrip);
    // Padding also continues the first and last colours past the gradient's two ends, as a linear
    // pattern does by default.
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
    // An image that is not resizable keeps one point per pixel from the frame's top left, whatever
    // the frame's size; a resizable one is stretched to the frame on each axis separately.
    if (payload.resizable) {
        scaleX = node.frame.width / payload.pixels->width;
        scaleY = node.frame.height / payload.pixels->height;
    }
    // Strong reductions are averaged down by a whole factor first; bilinear filtering does the rest.
    const double deviceScale = deviceScaleOf(context) * std::max(scaleX, scaleY);
    // The larger of the two scales decides, so the axis that shrinks less loses no detail. A
    // device scale of 0.26 gives 3.85 + 0.25, so 4; a scale of 0.3 gives 3.58, so 3, which the
    // next line lowers to 2. The limit is 16.
    int reduction = deviceScale > 0 ? std::clamp(static_cast<int>(1 / deviceScale + 0.25), 1, 16) : 1;
    if (reduction > 2 && reduction % 2 == 1) --reduction;  // even factors start with a fast halving
    // The surface belongs to the cache and is not destroyed here.
    cairo_surface_t* surface = images.surface(payload.pixels, reduction);
    if (!surface) return;
    cairo_save(context);
    cairo_translate(context, node.frame.x, node.frame.y);
    // One pixel of the reduced surface stands for `reduction` source pixels, so the scale grows by
    // that factor. A 400 pixel image in 50 points at device scale 1 has scaleX 0.125 and reduction
    // 8: the surface is drawn at 1 to 1 into a rectangle 400 / 8 = 50 wide.
    cairo_scale(context, scaleX * reduction, scaleY * reduction);
    cairo_set_source_surface(context, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
    // Without padding, the bilinear filter would mix transparent pixels into the image's edges. It
    // also fills the fraction of a pixel left when the size is no multiple of the reduction, as
    // with 401 / 8 = 50.125.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_rectangle(context, 0, 0, static_cast<double>(payload.pixels->width) / reduction,
                    static_cast<double>(payload.pixels->height) / reduction);
    cairo_fill(context);
    cairo_restore(context);
}

}  // namespace

// A fixed value goes before an interval, and a node with neither shows 0. An interval of 60
// seconds that began 15 seconds ago gives 0.25; one with no length counts as finished, while a
// total of zero or less counts as not begun.
double progressFraction(const LaidOutNode& node, platform::Date now) {
    double fraction = 0;
    if (node.progressValue) {
        const ProgressValue& value = *node.progressValue;
        fraction = value.total > 0 ? value.value / value.total : 0;
    } else if (node.progressInterval) {
        const double length = node.progressInterval->end.secondsSince(node.progressInterval->start);
        fraction = length > 0 ? now.secondsSince(node.progressInterval->start) / length : 1;
    }
    // Must come before the clamp, which lets a NaN through.
    if (!std::isfinite(fraction)) fraction = 0;
    return std::clamp(fraction, 0.0, 1.0);
}

namespace {

// The whole track in the tint at a quarter of its opacity, then the finished part over it from the
// left. A radius of half the height rounds the ends fully: 4 for a bar 8 high.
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
    // A copy, because the tree is constant and shared by all bands, and the content depends on the
    // time of this pass.
    ResolvedText text = *node.resolvedText;
    text.content = timerString(now.secondsSince(*node.timerStart));
    // The layout could not know this string's width, so it is measured now and aligned by hand: 40
    // wide in a frame of 100 moves by 30 when centred and by 60 when trailing. The text is then
    // drawn as leading in a frame that fits it, so that it is not aligned twice.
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

// Leaves the path, source and line settings changed; drawNode saves and restores the context round
// it. Colour and shape nodes must have their colour set (or a gradient, for a filled shape), as
// these are read without a check.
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
                // A stroke is centred on its path, so the path is moved in by half the line. With
                // a line of 4 in a frame 100 wide the path is 96 wide and the stroke's outer edge
                // meets the frame; a corner radius of 12 becomes 10 to stay concentric with it.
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

// Only these leaves read the pass's time. Progress with just a fixed value looks the same at any
// moment.
bool isLive(const LaidOutNode& node) {
    return node.kind == NodeKind::timerText || (node.kind == NodeKind::progress && node.progressInterval);
}

}  // namespace

// In list order, so later children cover earlier ones.
void drawChildren(cairo_t* context, Pass& pass, const LaidOutNode& node, bool onMainTarget) {
    for (int child : node.children) drawNode(context, pass, child, onMainTarget);
}

namespace {

// Has to run before the element is drawn: the patch keeps the pixels beneath it, from which a live
// redraw starts.
void capturePatch(cairo_t* context, Pass& pass, int index, bool onMainTarget) {
    LivePatch patch;
    patch.node = index;
    patch.drawnOffscreen = !onMainTarget || pass.insideEffect;
    // On another target the device coordinates are not those of the frame, so the patch has no
    // region or pixels and only records that the element exists.
    if (onMainTarget) {
        const FramePixels& frame = pass.frame;
        patch.region = intersect(intersect(deviceBounds(context, pass.tree.nodes[static_cast<std::size_t>(index)].frame),
                                           DeviceRect{0, 0, frame.width, frame.height}),
                                 deviceClip(context));
        // Cairo may hold back drawing; the flush completes it before the frame's memory is read
        // directly.
        if (!patch.region.empty()) {
            // Within the clip, so within this thread's band of the frame.
            cairo_surface_flush(cairo_get_target(context));
            // The saved rows are packed without the frame's stride: a region 30 pixels wide takes
            // 120 bytes a row.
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
        // A text 20 high gets 1 + 10 points on every side.
        slack += std::fabs(node.frame.height) / 2;
    }
    // The bounds are in the node's own coordinates; the context's present matrix adds the scales
    // of its ancestors.
    const DeviceRect bounds = deviceBounds(context, outset(pass.visualBounds[static_cast<std::size_t>(index)], slack));
    return !intersect(bounds, pass.liveNode >= 0 ? pass.liveArea : deviceClip(context)).empty();
}

}  // namespace

// Draws one node and what is under it, in the context's present matrix and clip. The early returns
// come in a needed order: the live redraw's skips, then the replaced or dimmed nodes, then leaves,
// then containers by kind.
void drawNode(cairo_t* context, Pass& pass, int index, bool onMainTarget) {
    const LaidOutNode& node = pass.tree.nodes[static_cast<std::size_t>(index)];
    if (pass.liveNode >= 0) {
        // A live redraw: what was drawn before the live element is in its patch already.
        if (node.subtreeEnd <= pass.liveNode) return;
        if (node.children.empty() && index < pass.liveNode) return;
        // What comes after the live node may lie over it, so it is drawn again, but only where it
        // meets the live area.
        DeviceRect touched = intersect(deviceBounds(context, pass.visualBounds[static_cast<std::size_t>(index)]),
                                       pass.liveArea);
        if (touched.empty()) return;
    }
    // The second child is the content; the first, the background, is left out.
    if (node.kind == NodeKind::containerBackground && node.children.size() == 2 &&
        pass.options.containerBackground == ContainerBackgroundDrawing::skip) {
        drawNode(context, pass, node.children[1], onMainTarget);
        return;
    }
    // Only where the parent is not disabled too: dimming both of two nested buttons would leave
    // the inner one at 0.5 × 0.5 = 0.25.
    if (node.kind == NodeKind::button && node.disabled &&
        (node.parent < 0 || !pass.tree.nodes[static_cast<std::size_t>(node.parent)].disabled)) {
        drawWithOpacity(context, pass, index, 0.5);
        return;
    }
    if (node.children.empty()) {
        // Before the clip test and the drawing: an element on an offscreen target must be recorded
        // even where this band draws none of it.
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
            // A zero scale has no inverse, and Cairo would put the context into an error state in
            // which all later drawing is lost.
            if (scale == 0) return;
            cairo_save(context);
            // Moves the centre to the origin for the scaling and back again: with the centre at 50
            // and a scale of 2, a point at 60 lands on 70.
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
            // Full opacity needs no separate layer, so the children are drawn directly below; at
            // zero or less the subtree is not visited at all.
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
        // The same rounding as the surface's size in renderTree, so the squares end at its edges.
        // The small subtraction keeps a rounding error just above 340 from making it 341.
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
            // The path is not part of the saved state and is held in device coordinates: the
            // squares survive the restore, which brings back the scaled matrix for the outline.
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
    // Also ends the corner clip and the DEST_IN operator set above.
    cairo_restore(context);
}

namespace {

// Zero, negative, infinite and NaN scales become 1, and large ones stop at 8.
double validScale(double scale) { return std::isfinite(scale) && scale > 0 ? std::min(scale, 8.0) : 1; }

}  // namespace

// Every band draws the whole tree with its own picture surfaces; leaves outside it are passed by.
void drawWholeFrame(RenderedFrame::State& state, const LaidOutTree& tree, const std::vector<Rect>& bounds,
                    platform::Date now, FrameStart start) {
    drawInBands(state, start, [&](cairo_t* context, const FramePixels& pixels, std::vector<LivePatch>& patches) {
        ImageSurfaceCache images;
        // The pass refers to the tree, bounds and cache without owning them, so it must not
        // outlive this call. No live node is named here, so everything is drawn and patches are
        // gathered.
        Pass pass{tree, bounds, state.options, images, pixels, &patches, now};
        drawTree(context, pass);
    });
}

}  // namespace render_pass

// A frame always starts with a state; once moved from it has none, and may then only be assigned
// to or destroyed.
RenderedFrame::RenderedFrame() : state_(std::make_unique<State>()) {}
RenderedFrame::~RenderedFrame() = default;
RenderedFrame::RenderedFrame(RenderedFrame&&) noexcept = default;
RenderedFrame& RenderedFrame::operator=(RenderedFrame&&) noexcept = default;

// Zero until a surface has been made.
int RenderedFrame::pixelWidth() const { return state_->surface ? cairo_image_surface_get_width(state_->surface) : 0; }
int RenderedFrame::pixelHeight() const { return state_->surface ? cairo_image_surface_get_height(state_->surface) : 0; }
double RenderedFrame::scale() const { return state_->options.scale; }
// Borrowed: no reference is added for the caller.
cairo_surface_t* RenderedFrame::surface() const { return state_->surface; }

std::vector<Rect> RenderedFrame::liveElementAreas() const {
    std::vector<Rect> areas;
    const double scale = state_->options.scale;
    for (const LivePatch& patch : state_->livePatches) {
        const DeviceRect drawn = patch.redrawn.value_or(patch.region);
        // In points, from device pixels: x 20 and width 60 at scale 2 give 10 and 30. Where a
        // redraw has noted its own area, that one counts instead of the first region. Elements
        // drawn offscreen are left out and reported by hasLiveElementsInsideEffects.
        if (patch.drawnOffscreen || drawn.empty()) continue;
        areas.push_back({drawn.x / scale, drawn.y / scale, drawn.width / scale, drawn.height / scale});
    }
    return areas;
}

bool RenderedFrame::hasLiveElementsInsideEffects() const {
    return std::any_of(state_->livePatches.begin(), state_->livePatches.end(),
                       [](const LivePatch& patch) { return patch.drawnOffscreen; });
}

// The channels as Cairo stores them, premultiplied: white at half opacity reads as about 128 in
// all four. Outside the frame, or without a surface, the result is a default pixel.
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
    // The corrected scale is what is kept, so scale() and the live areas agree with what was
    // drawn.
    state.options.scale = render_pass::validScale(options.scale);
    // Rounded up to hold a partly covered last pixel: 100.3 points at scale 2 are 201 pixels. An
    // empty tree still gets one pixel.
    const int width = std::max(1, static_cast<int>(std::ceil(tree.size.width * state.options.scale - 1e-9)));
    const int height = std::max(1, static_cast<int>(std::ceil(tree.size.height * state.options.scale - 1e-9)));
    // Past 16384 pixels the frame is cut off, not scaled down.
    state.surface = createFrameSurface(std::min(width, 16384), std::min(height, 16384));
    // The frame comes back undrawn and with no live patches; the surface's status tells the
    // caller.
    if (cairo_surface_status(state.surface) != CAIRO_STATUS_SUCCESS) return frame;
    // The bounds are computed once here and only read by the bands.
    render_pass::drawWholeFrame(state, tree, render_pass::computeVisualBounds(tree), options.now, FrameStart::blank);
    return frame;
}

}  // namespace orvel::ui
