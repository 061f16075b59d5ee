/*
 * Turns shape values into cairo path segments and answers hit tests against the same outlines.
 * Shapes with rounded corners go through one rounded-rectangle routine, which picks between
 * continuous corners and quarter circles by the room available. The hit test settles most of the
 * rectangle by arithmetic and replays that routine on a scratch context only near a corner, so
 * drawing and testing agree.
 */
#include "ui/shape_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvel::ui {
namespace {

struct Vector {
    double x;
    double y;
};

// One continuous corner at `corner`, arriving along `in` and leaving along `out` (unit vectors).
void appendContinuousCorner(cairo_t* context, Point corner, Vector in, Vector out, double radius) {
    // Coordinates are in radii from the corner: `along` runs back against the arrival, `across`
    // runs on with the departure. At a top right corner of radius 10, (1.5, 0) is 15 left of the
    // corner on the top edge.
    auto at = [&](double along, double across) {
        return Point{corner.x - in.x * along * radius + out.x * across * radius,
                     corner.y - in.y * along * radius + out.y * across * radius};
    };
    auto line = [&](double a, double b) {
        Point p = at(a, b);
        cairo_line_to(context, p.x, p.y);
    };
    auto curve = [&](double a1, double b1, double a2, double b2, double a3, double b3) {
        Point p1 = at(a1, b1);
        Point p2 = at(a2, b2);
        Point p3 = at(a3, b3);
        cairo_curve_to(context, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    };
    // Also draws the straight side leading up to this corner, from wherever the previous corner or
    // the initial move ended.
    line(continuousCornerExtent, 0);
    curve(1.08849323, 0, 0.86840689, 0, 0.66993427, 0.06549600);
    line(0.63149399, 0.07491100);
    // The points from here on mirror the earlier ones with the two coordinates swapped, which
    // keeps the corner symmetric about its diagonal.
    curve(0.37282392, 0.16905899, 0.16905899, 0.37282392, 0.07491100, 0.63149399);
    line(0.06549600, 0.66993427);
    curve(0, 0.86840689, 0, 1.08849323, 0, continuousCornerExtent);
}

}  // namespace

void appendRoundedRectPath(cairo_t* context, Rect rect, double radius, CornerStyle style) {
    if (rect.width <= 0 || rect.height <= 0) return;
    const double half = std::min(rect.width, rect.height) / 2;
    radius = std::clamp(radius, 0.0, half);
    if (radius <= 0) {
        cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // Without a fresh sub-path, cairo_arc would join its start to whatever point the caller's path
    // had reached.
    cairo_new_sub_path(context);
    // Two corners share each side, so each may use at most half of the shorter one. In a 100 by 40
    // rectangle, radius 13 needs 19.87 of 20 and fits; radius 14 needs 21.4 and gets quarter
    // circles.
    if (style == CornerStyle::continuous && radius * continuousCornerExtent <= half) {
        cairo_move_to(context, rect.x + radius * continuousCornerExtent, rect.y);
        appendContinuousCorner(context, {rect.maxX(), rect.y}, {1, 0}, {0, 1}, radius);
        appendContinuousCorner(context, {rect.maxX(), rect.maxY()}, {0, 1}, {-1, 0}, radius);
        appendContinuousCorner(context, {rect.x, rect.maxY()}, {-1, 0}, {0, -1}, radius);
        appendContinuousCorner(context, {rect.x, rect.y}, {0, -1}, {1, 0}, radius);
        cairo_close_path(context);
        return;
    }
    // Too round for the continuous corner (or asked for circular): quarter circles.
    constexpr double pi = std::numbers::pi;
    // Cairo angles grow from +x towards +y, clockwise with y pointing down, so -pi / 2 is the top
    // of the circle. Each arc is joined to the last by a straight side.
    cairo_arc(context, rect.maxX() - radius, rect.y + radius, radius, -pi / 2, 0);
    cairo_arc(context, rect.maxX() - radius, rect.maxY() - radius, radius, 0, pi / 2);
    cairo_arc(context, rect.x + radius, rect.maxY() - radius, radius, pi / 2, pi);
    cairo_arc(context, rect.x + radius, rect.y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(context);
}

bool roundedRectContains(Rect rect, double radius, CornerStyle style, Point point) {
    if (!rect.contains(point)) return false;
    // Only the corners bend; elsewhere the rectangle decides, without building a path.
    const double half = std::min(rect.width, rect.height) / 2;
    // May overestimate the bend when the path falls back to quarter circles; that only sends more
    // points to the exact test.
    const double bend = std::min(half, std::max(0.0, radius) * (style == CornerStyle::continuous ? continuousCornerExtent : 1));
    const bool nearVerticalEdge = point.x < rect.x + bend || point.x > rect.maxX() - bend;
    const bool nearHorizontalEdge = point.y < rect.y + bend || point.y > rect.maxY() - bend;
    if (!nearVerticalEdge || !nearHorizontalEdge) return true;
    // The path is geometry only: cairo tests the point against it, whatever the surface holds.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
    cairo_t* context = cairo_create(surface);
    appendRoundedRectPath(context, rect, radius, style);
    const bool inside = cairo_in_fill(context, point.x, point.y);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    return inside;
}

double containerRelativeRadius(Rect rect, Size container, double containerRadius) {
    // The smallest of the four margins counts, with `rect` measured from the container's origin. A
    // radius of 22 with margins of at least 16 leaves 6; a margin of 30 leaves a square corner.
    const double inset =
        std::max(0.0, std::min({rect.x, rect.y, container.width - rect.maxX(), container.height - rect.maxY()}));
    return std::max(0.0, containerRadius - inset);
}

void appendShapePath(cairo_t* context, const Shape& shape, Rect rect, double containerRadius) {
    switch (shape.kind) {
        case ShapeKind::rectangle: cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height); return;
        case ShapeKind::roundedRectangle: appendRoundedRectPath(context, rect, shape.cornerRadius, shape.cornerStyle); return;
        case ShapeKind::capsule:
            // Half the shorter side never leaves room for continuous corners, so the shape's own
            // corner style makes no difference here.
            appendRoundedRectPath(context, rect, std::min(rect.width, rect.height) / 2, CornerStyle::circular);
            return;
        case ShapeKind::containerRelative:
            // The radius is used as given, so any inset must already have been taken off by
            // containerRelativeRadius.
            appendRoundedRectPath(context, rect, containerRadius, CornerStyle::continuous);
            return;
        case ShapeKind::circle: {
            const double radius = std::min(rect.width, rect.height) / 2;
            cairo_new_sub_path(context);
            cairo_arc(context, rect.midX(), rect.midY(), radius, 0, 2 * std::numbers::pi);
            cairo_close_path(context);
            return;
        }
    }
}

}  // namespace orvel::ui
