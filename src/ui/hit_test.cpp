/*
 * Finds which button a tap lands on by walking a laid-out tree from front to back. A point must
 * first lie inside the container outline; the recursive search then looks for content that covers
 * it and has a button among its ancestors. That content is mapped to its nearest button, which is
 * reported with its frame, intent and disabled state. Nothing here changes the tree, and the
 * returned indices are positions in the tree's node list.
 */
#include "ui/hit_test.h"

#include <algorithm>
#include <cmath>

#include "ui/shape_path.h"
#include "ui/view_node.h"

namespace orvel::ui {
namespace {

// Pulls the point to the nearest spot of the rectangle inset by the radius and measures the
// distance left over. It is zero away from the corners. With a 100 × 40 rectangle at the origin
// and radius 10, (2, 2) is pulled to (10, 10): 64 + 64 = 128 exceeds 100, so it is outside.
bool insideRoundedRect(Rect rect, double radius, Point point) {
    if (!rect.contains(point)) return false;
    // At most half the shorter side, so the bounds of the two clamps below cannot cross.
    radius = std::clamp(radius, 0.0, std::min(rect.width, rect.height) / 2);
    const double cx = std::clamp(point.x, rect.x + radius, rect.maxX() - radius);
    const double cy = std::clamp(point.y, rect.y + radius, rect.maxY() - radius);
    const double dx = point.x - cx;
    const double dy = point.y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

bool insideShape(const Shape& shape, Rect rect, Point point, double containerRadius) {
    switch (shape.kind) {
        case ShapeKind::rectangle: return rect.contains(point);
        case ShapeKind::roundedRectangle: return insideRoundedRect(rect, shape.cornerRadius, point);
        case ShapeKind::capsule: return insideRoundedRect(rect, std::min(rect.width, rect.height) / 2, point);
        case ShapeKind::containerRelative: return insideRoundedRect(rect, containerRadius, point);
        case ShapeKind::circle: {
            // The circle is centred and as wide as the shorter side: in a 100 × 40 frame at the
            // origin the radius is 20, so (20, 20) misses it.
            const double radius = std::min(rect.width, rect.height) / 2;
            const double dx = point.x - rect.midX();
            const double dy = point.y - rect.midY();
            return dx * dx + dy * dy <= radius * radius;
        }
    }
    return false;
}

// Does the node's own content take the point (containers have no area of their own)?
bool leafTakes(const LaidOutTree& tree, const LaidOutNode& node, Point point) {
    switch (node.kind) {
        case NodeKind::color: return node.color && node.color->opacity > 0 && node.frame.contains(point);
        case NodeKind::shape:
            // Only a fully transparent plain colour lets the point through; a gradient fill is
            // tested by its outline whatever its opacity.
            if (!node.gradient && node.color && node.color->opacity <= 0) return false;
            return insideShape(*node.shape, node.frame, point, tree.containerCornerRadius);
        case NodeKind::gradient:
        case NodeKind::image:
        case NodeKind::symbol:
        case NodeKind::text:
        case NodeKind::timerText:
        case NodeKind::progress: return node.frame.contains(point);
        default: return false;
    }
}

// Starts at the node itself and climbs the parents until the root's -1, so with nested buttons the
// innermost one wins.
std::optional<int> enclosingButton(const LaidOutTree& tree, int index) {
    for (int current = index; current >= 0; current = tree.nodes[static_cast<std::size_t>(current)].parent) {
        if (tree.nodes[static_cast<std::size_t>(current)].kind == NodeKind::button) return current;
    }
    return std::nullopt;
}

// The frontmost node whose hit area holds the point and that lies inside a button.
std::optional<int> search(const LaidOutTree& tree, int index, Point point) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(index)];
    // Skips the whole subtree, and the caller goes on to the siblings behind it.
    if (!node.allowsHitTesting) return std::nullopt;
    if (node.kind == NodeKind::scaleEffect && node.source) {
        const double scale = std::get<ScalePayload>(node.source->payload).scale;
        if (scale == 0) return std::nullopt;
        // Frames are stored unscaled, so the point is mapped back around the frame's centre
        // instead. At scale 0.5 and a centre x of 50, a tap at 60 is tested at 70 in the subtree.
        point = {node.frame.midX() + (point.x - node.frame.midX()) / scale,
                 node.frame.midY() + (point.y - node.frame.midY()) / scale};
    }
    // Children are stored back to front, so the reverse order meets the frontmost first.
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
        if (auto found = search(tree, *child, point)) return found;
    }
    // Tested after the children, as the node's own area lies behind them.
    const bool takes = node.kind == NodeKind::contentShape
                           ? insideShape(*node.shape, node.frame, point, tree.containerCornerRadius)
                           : leafTakes(tree, node, point);
    if (takes && enclosingButton(tree, index)) return index;
    return std::nullopt;
}

ButtonHit describe(const LaidOutTree& tree, int button) {
    const LaidOutNode& node = tree.nodes[static_cast<std::size_t>(button)];
    return ButtonHit{button, node.frame, node.intent.value_or(platform::Intent{}), node.disabled};
}

}  // namespace

bool insideContainerOutline(const LaidOutTree& tree, Point point) {
    return roundedRectContains({0, 0, tree.size.width, tree.size.height}, tree.containerCornerRadius, CornerStyle::continuous,
                               point);
}

std::optional<ButtonHit> hitTest(const LaidOutTree& tree, Point point) {
    // The container is cut to its outline when drawn: its transparent corners take no tap either.
    if (tree.nodes.empty() || !insideContainerOutline(tree, point)) return std::nullopt;
    std::optional<int> found = search(tree, 0, point);
    if (!found) return std::nullopt;
    // The dereference holds because search returns an index only when that node has an enclosing
    // button.
    return describe(tree, *enclosingButton(tree, *found));
}

std::optional<platform::Intent> intentForTap(const LaidOutTree& tree, Point point) {
    std::optional<ButtonHit> hit = hitTest(tree, point);
    if (!hit || hit->disabled) return std::nullopt;
    return hit->intent;
}

// Goes by kind alone, so disabled buttons and those with hit testing off are listed too.
std::vector<ButtonHit> allButtons(const LaidOutTree& tree) {
    std::vector<ButtonHit> buttons;
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        if (tree.nodes[index].kind == NodeKind::button) buttons.push_back(describe(tree, static_cast<int>(index)));
    }
    return buttons;
}

}  // namespace orvel::ui
