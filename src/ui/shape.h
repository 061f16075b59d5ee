#pragma once
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"

namespace orvel::ui {

enum class CornerStyle { circular, continuous };
enum class ShapeKind { rectangle, roundedRectangle, circle, capsule, containerRelative };

// A shape is an outline fitted into whatever rectangle it is given.
struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;  // rounded rectangle only
    CornerStyle cornerStyle = CornerStyle::continuous;
    friend bool operator==(const Shape&, const Shape&) = default;
};

Shape rectangle();
Shape roundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::continuous);
Shape circle();
Shape capsule(CornerStyle style = CornerStyle::continuous);
// The outline of the container (the widget), concentric with its corners where it is inset.
Shape containerRelativeShape();

struct GradientStop {
    Color color{};
    double location = 0;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
    std::vector<GradientStop> stops{};
    UnitPoint startPoint = UnitPoint::top;
    UnitPoint endPoint = UnitPoint::bottom;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// Colours spread evenly from 0 to 1, as Gradient(colors:).
LinearGradient linearGradient(const std::vector<Color>& colors, UnitPoint startPoint, UnitPoint endPoint);

}  // namespace orvel::ui
