/*
 * Builds plain shape and gradient values without measuring or drawing; fields that a factory does
 * not set keep the defaults of their type.
 */
#include "ui/shape.h"

namespace orvel::ui {

Shape rectangle() { return Shape{ShapeKind::rectangle}; }
Shape roundedRectangle(double cornerRadius, CornerStyle style) {
    return Shape{ShapeKind::roundedRectangle, cornerRadius, style};
}
Shape circle() { return Shape{ShapeKind::circle}; }
Shape capsule(CornerStyle style) { return Shape{ShapeKind::capsule, 0, style}; }
Shape containerRelativeShape() { return Shape{ShapeKind::containerRelative}; }

LinearGradient linearGradient(const std::vector<Color>& colors, UnitPoint startPoint, UnitPoint endPoint) {
    LinearGradient gradient{.startPoint = startPoint, .endPoint = endPoint};
    for (std::size_t index = 0; index < colors.size(); ++index) {
        // Three colours land at 0, 0.5 and 1. A lone colour is put at 0, since the division would
        // be 0 / 0.
        double location = colors.size() == 1 ? 0 : static_cast<double>(index) / static_cast<double>(colors.size() - 1);
        gradient.stops.push_back({colors[index], location});
    }
    return gradient;
}

}  // namespace orvel::ui
