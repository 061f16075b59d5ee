#pragma once
#include <cairo.h>

#include "ui/geometry.h"
#include "ui/shape.h"

namespace orvel::ui {

// Where a continuous corner starts bending, in units of its radius.
inline constexpr double continuousCornerExtent = 1.52866483;

// Appends the shape fitted into `rect` to the current path. `containerRadius` is the corner
// radius a container-relative shape takes at that rectangle.
void appendShapePath(cairo_t* context, const Shape& shape, Rect rect, double containerRadius);
void appendRoundedRectPath(cairo_t* context, Rect rect, double radius, CornerStyle style);

// Whether the point lies inside the outline appendRoundedRectPath draws.
bool roundedRectContains(Rect rect, double radius, CornerStyle style, Point point);

// A container-relative shape's radius: the container's, less how far the rectangle is inset.
double containerRelativeRadius(Rect rect, Size container, double containerRadius);

}  // namespace orvel::ui
