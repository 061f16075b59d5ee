/*
 * Chooses a top-left corner for each window, in the order of the requested sizes. Windows without
 * a remembered place fill rows from the origin; with a work area, rows wrap and every result is
 * pulled inside it. Without one, they form a single unbounded row.
 */
#include "app/widgets/window/window_placement.h"

#include <algorithm>

namespace orvel::app {
namespace {

// With start 0 and available 1920, a 300-wide window at 1800 moves to 1620. One 2000 wide would
// get -80, so max puts it at 0: its start stays visible and its far end overflows.
double keptInside(double position, double length, double start, double available) {
    return std::max(start, std::min(position, start + available - length));
}

}  // namespace

std::vector<ui::Point> placeWindows(const WindowPlacementRequest& request) {
    const std::optional<ui::Rect>& area = request.workArea;
    const ui::Point origin = request.firstPosition.value_or(
        area ? ui::Point{area->x + windowGap, area->y + windowGap} : ui::Point{windowGap, windowGap});
    std::vector<ui::Point> positions;
    ui::Point next = origin;
    double rowHeight = 0;
    for (std::size_t index = 0; index < request.sizes.size(); ++index) {
        const ui::Size& size = request.sizes[index];
        ui::Point position;
        // A remembered window takes no room in the row: next and rowHeight stay as they were.
        if (index < request.remembered.size() && request.remembered[index]) {
            position = *request.remembered[index];
        } else {
            // A window that would cross the work area's right edge starts a new row, unless it
            // is the first of its row.
            if (area && next.x > origin.x && next.x + size.width > area->x + area->width) {
                next = ui::Point{origin.x, next.y + rowHeight + windowGap};
                rowHeight = 0;
            }
            position = next;
            next.x += size.width + windowGap;
            rowHeight = std::max(rowHeight, size.height);
        }
        if (area) {
            position.x = keptInside(position.x, size.width, area->x, area->width);
            position.y = keptInside(position.y, size.height, area->y, area->height);
        }
        positions.push_back(position);
    }
    return positions;
}

}  // namespace orvel::app
