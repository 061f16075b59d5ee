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

// Keys the owner hears of; Tab, Shift+Tab and Enter (and Space on a focused button) the window
// handles itself, moving its focus ring between the buttons and pressing the focused one.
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
// A button that is a toggle: held in (a toggle button that is pressed) or ticked (checked).
enum class AccessibleToggleKind { pressed, checked };
struct AccessibleToggle {
    AccessibleToggleKind kind = AccessibleToggleKind::pressed;
    bool on = false;
    friend bool operator==(const AccessibleToggle&, const AccessibleToggle&) = default;
};
struct AccessibleElement {
    AccessibleRole role = AccessibleRole::label;
    std::string name;
    WindowRect area{};
    std::function<void()> activate;  // a button that can be pressed now; none: a disabled button
    std::string description{};
    std::optional<AccessibleToggle> toggle{};
    // The same control from one set of elements to the next, so that the keyboard focus stays on it.
    std::string focusKey{};
};

struct DesktopWindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    // The top-left corner in logical pixels: on X11 from the root window's origin, on layer-shell
    // from the primary monitor's (the compositor keeps panels clear of it). Nothing: let the
    // desktop choose.
    std::optional<WindowPoint> position;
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
    // Puts the window's top-left corner there (as `position` above); not a move of the user's.
    void moveTo(WindowPoint position);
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

// The primary monitor's area free of panels, in logical pixels (root-window pixels divided by
// the scale); nothing before initializeDesktop or without a monitor. On Wayland, whose clients
// are not told of panels, the monitor's whole area.
std::optional<WindowRect> primaryWorkArea();

}  // namespace orvel::platform
