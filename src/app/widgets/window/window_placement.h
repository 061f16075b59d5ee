#pragma once
#include <optional>
#include <vector>

#include "ui/geometry.h"

// Where the windows of one `run` go. Every length is in points, which are the desktop's logical
// pixels on X11 and on layer-shell alike (screen pixels divided by the monitor's scale), so a
// change of scale or monitor size is a change of the work area and nothing else.
namespace orvel::app {

inline constexpr double windowGap = 16;

struct WindowPlacementRequest {
    std::optional<ui::Rect> workArea;       // the monitor's area free of panels; nothing: unknown
    std::vector<ui::Size> sizes;            // one per window, in order
    std::optional<ui::Point> firstPosition; // --position: the first window's top-left corner
    // Where the user left each window (one per window, or none at all): it stays there, and
    // the row goes on without it.
    std::vector<std::optional<ui::Point>> remembered;
};

// Each window's top-left corner. The windows follow each other to the right, a gap apart, from
// `firstPosition` or else from the work area's top-left corner (a gap in from it), in rows as wide
// as the work area; then each is moved into the work area as far as it has to (to its top-left
// corner when it is larger), so that none is left off screen.
std::vector<ui::Point> placeWindows(const WindowPlacementRequest& request);

}  // namespace orvel::app
