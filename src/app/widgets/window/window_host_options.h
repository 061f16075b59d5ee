#pragma once
#include <optional>
#include <vector>

#include "app/command_line/command_line.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/geometry.h"

// run [--family F …] [--size WxH] [--position X,Y]
namespace orvel::app {

struct WindowHostOptions {
    std::vector<platform::WidgetFamily> families;  // one window each, in order
    std::optional<ui::Size> size;                  // every window's size in points; default: the family's
    // The first window's top-left corner in points (the desktop's logical pixels); the others
    // follow to its right. Nothing: from the work area's top-left corner.
    std::optional<ui::Point> position;
    friend bool operator==(const WindowHostOptions&, const WindowHostOptions&) = default;
};

// On a usage error the one-line message has been written and `exitStatus` is set.
std::optional<WindowHostOptions> parseWindowHostOptions(Arguments arguments, int& exitStatus);

}  // namespace orvel::app
