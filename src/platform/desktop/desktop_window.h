#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

// A widget window on the desktop (GTK 3): undecorated, off the task bar and pager, on every
// workspace and below normal windows; on a Wayland compositor with layer-shell, on its bottom
// layer. Transparent outside what the owner draws wherever the screen has an RGBA visual.
// The user drags it to move it; a press that does not move is a click.
namespace orvel::platform {

struct WindowPoint {
    double x = 0;
    double y = 0;
};

// A region of the window in logical pixels (GTK's "application pixels").
struct WindowRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(WindowPoint point) const {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
};

enum class WindowKey { space, left, right };
enum class PointerShape { standard, hand };

// What lies under the pointer: its shape, and a tooltip for the given area.
struct PointerTarget {
    PointerShape shape = PointerShape::standard;
    std::optional<std::string> tooltip;
    WindowRect area{};
};

// One element a screen reader sees: a button it can press, or a text it can read.
enum class AccessibleRole { button, label };
struct AccessibleElement {
    AccessibleRole role = AccessibleRole::label;
    std::string name;
    WindowRect area{};
    std::function<void()> activate;  // buttons
};

struct DesktopWindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    std::optional<WindowPoint> position;  // root-window coordinates; nothing: let the desktop choose
    // Appends the window's outline to the path, in logical pixels; nothing: the whole window.
    // Only inside it does the window take the pointer (clicks elsewhere reach what lies below),
    // and without real transparency the window is cut to it.
    std::function<void(cairo_t* cr)> appendOutline;
};

struct DesktopWindowCallbacks {
    // Draws the whole window or the part inside the current clip; `cr` is in logical pixels.
    std::function<void(cairo_t* cr)> draw;
    std::function<void(WindowPoint point)> pressed;   // primary button down (for a highlight)
    std::function<void(WindowPoint point)> clicked;   // primary button up without a drag
    std::function<void()> pressCancelled;             // the press became a drag
    std::function<PointerTarget(WindowPoint point)> pointerTarget;
    std::function<void(WindowKey key)> keyPressed;
    std::function<void(WindowPoint position)> moved;  // after the user dragged the window
    std::function<void(int scale)> scaleChanged;
};

class DesktopWindow {
public:
    DesktopWindow(const DesktopWindowOptions& options, DesktopWindowCallbacks callbacks);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show();
    // Device pixels per logical pixel of the monitor the window is on.
    int scale() const;
    void redraw();
    void redraw(const WindowRect& area);
    void setAccessibleElements(std::vector<AccessibleElement> elements);
    // The accessible name of the window (the widget as a whole).
    void setAccessibleName(const std::string& name);
    // The X11 window id, or 0 (Wayland, or not shown yet). For tests and tools.
    unsigned long x11WindowId() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Opens the display; false (with GTK's message on stderr) when there is none.
bool initializeDesktop();

// The primary monitor's area free of panels, in root-window pixels; nothing before
// initializeDesktop or without a monitor.
std::optional<WindowRect> primaryWorkArea();

}  // namespace orvel::platform
