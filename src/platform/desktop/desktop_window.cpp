/*
 * Runs one GTK 3 desktop widget window: GTK signals come in, and the owner hears of them as
 * callbacks for drawing, presses, clicks, moves, keys and scale. The constructor builds a toplevel
 * holding a single canvas and hands its signal handlers the address of one shared State, which
 * also carries the press, cursor, position and scale they compare against. The focused element
 * itself lives in the accessible canvas; this code asks for it when it draws the ring or handles a
 * key. The display has to be opened with initializeDesktop first, and show applies the outline
 * shapes once the window is realized. Layer-shell windows take their own path for placing and
 * dragging.
 */
#include "platform/desktop/desktop_window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef ORVEL_HAVE_GTK_LAYER_SHELL
#include <gtk-layer-shell.h>
#endif

#include <algorithm>
#include <cmath>

#include "platform/desktop/accessible_canvas.h"

namespace orvel::platform {

// The signal handlers get the address of this struct as their data, so it must stay at one place
// on the heap for as long as the window exists.
struct DesktopWindow::State {
    DesktopWindowCallbacks callbacks;
    GtkWidget* window = nullptr;
    // Belongs to the window's container and is destroyed with it.
    GtkWidget* canvas = nullptr;
    // Settled in the constructor before the window is first placed; placing, dragging, move
    // reports and shaping all branch on it.
    bool onLayerShell = false;
    bool composited = false;
    // Empty means a plain rectangle of width by height, in the region as well as in the focus
    // ring.
    std::function<void(cairo_t*)> appendOutline;
    // A primary press in progress: where it began (root coordinates) and whether it became a drag.
    bool pressing = false;
    bool dragging = false;
    double pressRootX = 0;
    double pressRootY = 0;
    // What the cursor was last set to, so that pointer motion within one target does not set it
    // again.
    PointerShape shownShape = PointerShape::standard;
    // The position the window is known to have. configureWindow reports a move only when the new
    // position differs from this one, so code that places the window itself must store the target
    // here first.
    std::optional<WindowPoint> lastPosition;
    int lastScale = 1;
    int width = 0;
    int height = 0;
};

namespace {

using State = DesktopWindow::State;

// The outline as a region of whole logical pixels: those whose centre lies inside it.
cairo_region_t* outlineRegion(const State& state) {
    // One bit per pixel and no device scale: a mask pixel stands for one logical pixel. The region
    // made from it belongs to the caller, who must destroy it.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, state.width, state.height);
    cairo_t* cr = cairo_create(mask);
    if (state.appendOutline) {
        state.appendOutline(cr);
    } else {
        cairo_rectangle(cr, 0, 0, state.width, state.height);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    cairo_surface_destroy(mask);
    return region;
}

// The pointer is taken only inside the outline, so that a click in a transparent corner reaches
// the window below. Without a compositor there is no real transparency either: the window is
// cut to the outline (an X shape, without anti-aliasing) so that at least its corners are not
// black. GDK takes the regions in logical pixels and scales them to the window's device pixels.
void applyOutlineShape(State& state) {
    cairo_region_t* region = outlineRegion(state);
    gtk_widget_input_shape_combine_region(state.window, region);
    // A null region takes away a shape set earlier, which is what happens when a compositor starts
    // while the window is up.
    gtk_widget_shape_combine_region(state.window, state.composited || state.onLayerShell ? nullptr : region);
    cairo_region_destroy(region);
}

// A ring around the focused button's frame, just outside it, or along the inside of the
// window's outline for a button that fills the window: white, with a dark rim so that it shows
// on any artwork.
void drawFocusRing(State& state, cairo_t* cr) {
    const AccessibleElement* focused = focusedAccessibleCanvasElement(state.canvas);
    // The element keeps the focus while the window is inactive; only its ring is hidden.
    if (!focused || !gtk_window_is_active(GTK_WINDOW(state.window))) return;
    constexpr double gap = 2;
    constexpr double lineWidth = 2;
    constexpr double rimWidth = 1.5;
    const WindowRect& area = focused->area;
    cairo_save(cr);
    // Half a pixel of tolerance absorbs fractional layouts: in a window 240 wide, an area from 0.3
    // with width 239.4 ends at 239.7, past 239.5, and counts as filling that direction. A ring
    // outside such a button would fall outside the window.
    const bool fillsWindow =
        area.x <= 0.5 && area.y <= 0.5 && area.x + area.width >= state.width - 0.5 && area.y + area.height >= state.height - 0.5;
    if (fillsWindow) {
        // Stroked along the outline and clipped to it: the inner half of each line shows.
        if (state.appendOutline) {
            state.appendOutline(cr);
        } else {
            cairo_rectangle(cr, 0, 0, state.width, state.height);
        }
        // The path is kept after clipping, since both strokes below follow it.
        cairo_clip_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
        // Widths are doubled because the clip hides the outer half: the dark line is 7 wide and
        // shows 3.5, the white one over it is 4 wide and shows 2, which leaves a 1.5 rim on the
        // inner side.
        cairo_set_line_width(cr, 2 * (lineWidth + rimWidth));
        cairo_stroke_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_width(cr, 2 * lineWidth);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    const double left = area.x - gap;
    const double top = area.y - gap;
    const double right = area.x + area.width + gap;
    const double bottom = area.y + area.height + gap;
    // A circle round a round button, a capsule round a row.
    const double radius = std::min(right - left, bottom - top) / 2;
    // Starts without a current point, so that no line runs from an earlier one to the first arc.
    // The arcs then go clockwise from the top right corner, and cairo joins them with the straight
    // sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, left + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, left + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    // 5 wide under a white line of 2, so 1.5 of dark shows on either side. The dark stroke must
    // come first, or it would cover the white.
    cairo_set_line_width(cr, lineWidth + 2 * rimWidth);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The ring comes after the owner's drawing so that it lies on top. TRUE ends the signal here.
gboolean drawCanvas(GtkWidget*, cairo_t* cr, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (state.callbacks.draw) state.callbacks.draw(cr);
    drawFocusRing(state, cr);
    return TRUE;
}

gboolean pressCanvas(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // GTK sends a double click as an ordinary second press plus an extra double-press event;
    // without the type check the owner would hear of that press twice.
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
    state.pressing = true;
    state.dragging = false;
    // Root coordinates, because the move drag has to start from the point of the press on the
    // screen, not within the canvas.
    state.pressRootX = event->x_root;
    state.pressRootY = event->y_root;
    if (state.callbacks.pressed) state.callbacks.pressed({event->x, event->y});
    return TRUE;
}

gboolean releaseCanvas(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // Once a press has become a drag, moveOverCanvas has cleared the pressing flag, so a release
    // that still arrives ends here and is no click.
    if (event->button != GDK_BUTTON_PRIMARY || !state.pressing) return FALSE;
    state.pressing = false;
    if (!state.dragging && state.callbacks.clicked) state.callbacks.clicked({event->x, event->y});
    state.dragging = false;
    return TRUE;
}

void showPointerShape(State& state, PointerShape shape) {
    if (shape == state.shownShape) return;
    state.shownShape = shape;
    GdkWindow* window = gtk_widget_get_window(state.canvas);
    if (!window) return;
    // A null cursor makes the window use its parent's, which serves as the standard shape.
    GdkCursor* cursor = shape == PointerShape::hand
                            ? gdk_cursor_new_from_name(gtk_widget_get_display(state.canvas), "pointer")
                            : nullptr;
    gdk_window_set_cursor(window, cursor);
    // GDK holds its own reference to the cursor it shows; this drops the one made above.
    if (cursor) g_object_unref(cursor);
}

gboolean moveOverCanvas(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // On layer-shell a press never turns into a drag, so its release counts as a click however far
    // the pointer went.
    if (state.pressing && !state.dragging && !state.onLayerShell) {
        int threshold = 4;
        g_object_get(gtk_widget_get_settings(state.canvas), "gtk-dnd-drag-threshold", &threshold, nullptr);
        // Straight-line distance, and it must exceed the threshold: with a threshold of 8, moving
        // 6 across and 6 down gives about 8.5 and starts a drag, while 8 straight across does not.
        if (std::hypot(event->x_root - state.pressRootX, event->y_root - state.pressRootY) > threshold) {
            state.dragging = true;
            // The window manager takes over the pointer from here and the release may not reach
            // the canvas, so the press is ended now and the owner told to drop its highlight.
            state.pressing = false;
            if (state.callbacks.pressCancelled) state.callbacks.pressCancelled();
            gtk_window_begin_move_drag(GTK_WINDOW(state.window), GDK_BUTTON_PRIMARY, static_cast<int>(state.pressRootX),
                                       static_cast<int>(state.pressRootY), event->time);
            return TRUE;
        }
    }
    if (state.callbacks.pointerTarget) showPointerShape(state, state.callbacks.pointerTarget({event->x, event->y}).shape);
    return FALSE;
}

gboolean leaveCanvas(GtkWidget*, GdkEventCrossing*, gpointer data) {
    showPointerShape(*static_cast<State*>(data), PointerShape::standard);
    return FALSE;
}

gboolean queryTooltip(GtkWidget*, gint x, gint y, gboolean keyboardMode, GtkTooltip* tooltip, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // A tooltip asked for by keyboard has no pointer position to look up.
    if (keyboardMode || !state.callbacks.pointerTarget) return FALSE;
    PointerTarget target = state.callbacks.pointerTarget({static_cast<double>(x), static_cast<double>(y)});
    if (!target.tooltip) return FALSE;
    gtk_tooltip_set_text(tooltip, target.tooltip->c_str());
    GdkRectangle area{static_cast<int>(std::floor(target.area.x)), static_cast<int>(std::floor(target.area.y)),
                      static_cast<int>(std::ceil(target.area.width)), static_cast<int>(std::ceil(target.area.height))};
    // The tip holds for this area, in canvas coordinates; when the pointer leaves it, GTK drops
    // the tip and asks again.
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}

// False when nothing has the focus or the focused button is disabled. pressKey relies on this to
// pass Enter on, or to give Space to the owner instead.
bool pressFocused(State& state) {
    const AccessibleElement* focused = focusedAccessibleCanvasElement(state.canvas);
    if (!focused || !focused->activate) return false;
    // A copy: the press may replace the elements.
    std::function<void()> activate = focused->activate;
    activate();
    return true;
}

gboolean pressKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // Shortcuts with Ctrl, Alt or Super are left to others. Shift is missing from the mask on
    // purpose, since Shift+Tab is handled below.
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return FALSE;
    // Returns TRUE even without a callback: the key counts as handled either way.
    auto tell = [&state](WindowKey key) {
        if (state.callbacks.keyPressed) state.callbacks.keyPressed(key);
        return TRUE;
    };
    switch (event->keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab: {
            // Shift+Tab can arrive as its own key symbol or as a plain Tab with the Shift bit set;
            // both go backwards.
            bool backwards = event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
            moveAccessibleCanvasFocus(state.canvas, backwards ? FocusMove::previous : FocusMove::next);
            gtk_widget_queue_draw(state.canvas);
            return TRUE;
        }
        case GDK_KEY_Escape:
            // Escape is used up only when there was a focus to clear; otherwise it travels on.
            if (!clearAccessibleCanvasFocus(state.canvas)) return FALSE;
            gtk_widget_queue_draw(state.canvas);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return pressFocused(state) ? TRUE : FALSE;
        case GDK_KEY_space: return pressFocused(state) ? TRUE : tell(WindowKey::space);
        case GDK_KEY_Left: return tell(WindowKey::left);
        case GDK_KEY_Right: return tell(WindowKey::right);
        default: return FALSE;
    }
}

void activityChanged(GObject*, GParamSpec*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    accessibleCanvasWindowActivityChanged(state.canvas);
    // drawFocusRing looks at the window's activity, so the ring has to appear or vanish with it;
    // without a focused element there is nothing to repaint.
    if (focusedAccessibleCanvasElement(state.canvas)) gtk_widget_queue_draw(state.canvas);
}

gboolean configureWindow(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (state.onLayerShell) return FALSE;
    int x = 0;
    int y = 0;
    // The same coordinates that gtk_window_move takes, so the result can be compared with what
    // placeWindow stored.
    gtk_window_get_position(GTK_WINDOW(state.window), &x, &y);
    WindowPoint position{static_cast<double>(x), static_cast<double>(y)};
    // The first position known is only stored, not reported. With (100, 50) stored, an event at
    // (100, 50) stays silent and one at (140, 50) is a move. Events that change something else,
    // such as the size, also pass silently.
    bool changed = state.lastPosition && (state.lastPosition->x != position.x || state.lastPosition->y != position.y);
    state.lastPosition = position;
    if (changed && state.callbacks.moved) state.callbacks.moved(position);
    // FALSE lets GTK's own handling of the event go on.
    return FALSE;
}

void scaleFactorChanged(GObject*, GParamSpec*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    int scale = gtk_widget_get_scale_factor(state.canvas);
    if (scale == state.lastScale) return;
    state.lastScale = scale;
    // The owner hears of the new scale before the redraw is queued, so it can prepare its artwork
    // for that drawing.
    if (state.callbacks.scaleChanged) state.callbacks.scaleChanged(scale);
    // The shapes are kept in device pixels: made again at the new scale.
    applyOutlineShape(state);
    gtk_widget_queue_draw(state.canvas);
}

// Whether the window must be cut to its outline depends on the compositor, which can start or stop
// while the window is shown.
void compositedChanged(GtkWidget* window, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.composited = gdk_screen_is_composited(gtk_widget_get_screen(window));
    applyOutlineShape(state);
}

GdkMonitor* primaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, as on Wayland; the first one then stands in. Still
    // null when there is no monitor at all.
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

void placeWindow(State& state, WindowPoint position) {
#ifdef ORVEL_HAVE_GTK_LAYER_SHELL
    if (state.onLayerShell) {
        // Margins count from the monitor's edges; the window is put on that monitor.
        GtkWindow* window = GTK_WINDOW(state.window);
        GdkRectangle geometry{0, 0, 0, 0};
        if (GdkMonitor* monitor = primaryMonitor()) {
            gtk_layer_set_monitor(window, monitor);
            gdk_monitor_get_geometry(monitor, &geometry);
        }
        // Margins take effect only on anchored edges. Left and top alone fix the corner without
        // stretching the window.
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        // For example, position.x 1950 on a monitor that starts at 1920 gives a margin of 30.
        // Without a monitor the geometry stays zero and the position is used as it is.
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, static_cast<int>(std::lround(position.x)) - geometry.x);
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, static_cast<int>(std::lround(position.y)) - geometry.y);
        return;
    }
#endif
    int x = static_cast<int>(std::lround(position.x));
    int y = static_cast<int>(std::lround(position.y));
    // The configure event that follows is ours, not the user's.
    state.lastPosition = WindowPoint{static_cast<double>(x), static_cast<double>(y)};
    gtk_window_move(GTK_WINDOW(state.window), x, y);
}

}  // namespace

// Unlike gtk_init, this returns when the display cannot be opened instead of ending the process.
bool initializeDesktop() { return gtk_init_check(nullptr, nullptr); }

std::optional<WindowRect> primaryWorkArea() {
    // The same choice of monitor as in placeWindow, so a position worked out from this area falls
    // on the monitor that layer-shell margins count from.
    GdkMonitor* monitor = primaryMonitor();
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return WindowRect{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                      static_cast<double>(area.height)};
}

DesktopWindow::DesktopWindow(const DesktopWindowOptions& options, DesktopWindowCallbacks callbacks)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.callbacks = std::move(callbacks);
    state.width = options.width;
    state.height = options.height;
    state.appendOutline = options.appendOutline;

    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_default_size(window, options.width, options.height);
    gtk_widget_set_size_request(state.window, options.width, options.height);
    // Keeps GTK from painting the theme's background, which would fill the transparent parts.
    gtk_widget_set_app_paintable(state.window, TRUE);

    GdkScreen* screen = gtk_widget_get_screen(state.window);
    // Has to be chosen before the window is realized. Without an RGBA visual the screen's default
    // one stays.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(state.window, visual);
    state.composited = gdk_screen_is_composited(screen);

#ifdef ORVEL_HAVE_GTK_LAYER_SHELL
    if (gtk_layer_is_supported()) {
        state.onLayerShell = true;
        // Must come before the window is realized, and before the other layer calls on it.
        gtk_layer_init_for_window(window);
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_BOTTOM);
        gtk_layer_set_namespace(window, "orvel-widget");
        // Lets the window receive the keyboard when the user turns to it; pressKey depends on
        // that.
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    }
#endif
    if (!state.onLayerShell) {
        gtk_window_stick(window);
        gtk_window_set_keep_below(window, TRUE);
    }
    // Only after the layer-shell decision, because placeWindow branches on it and sets margins on
    // an initialized layer window.
    if (options.position) placeWindow(state, *options.position);

    state.canvas = createAccessibleCanvas();
    gtk_widget_set_size_request(state.canvas, options.width, options.height);
    // A drawing area is not sent these pointer events unless it asks; the handlers below would
    // stay silent.
    gtk_widget_add_events(state.canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                            GDK_LEAVE_NOTIFY_MASK);
    // Without this GTK does not emit query-tooltip for the canvas.
    gtk_widget_set_has_tooltip(state.canvas, TRUE);
    gtk_container_add(GTK_CONTAINER(state.window), state.canvas);

    g_signal_connect(state.canvas, "draw", G_CALLBACK(drawCanvas), &state);
    g_signal_connect(state.canvas, "button-press-event", G_CALLBACK(pressCanvas), &state);
    g_signal_connect(state.canvas, "button-release-event", G_CALLBACK(releaseCanvas), &state);
    g_signal_connect(state.canvas, "motion-notify-event", G_CALLBACK(moveOverCanvas), &state);
    g_signal_connect(state.canvas, "leave-notify-event", G_CALLBACK(leaveCanvas), &state);
    g_signal_connect(state.canvas, "query-tooltip", G_CALLBACK(queryTooltip), &state);
    g_signal_connect(state.canvas, "notify::scale-factor", G_CALLBACK(scaleFactorChanged), &state);
    // Connected to the window, which gets key events first: the handler runs before GTK's default
    // one, which would use Tab for its own focus.
    g_signal_connect(state.window, "key-press-event", G_CALLBACK(pressKey), &state);
    g_signal_connect(state.window, "configure-event", G_CALLBACK(configureWindow), &state);
    g_signal_connect(state.window, "composited-changed", G_CALLBACK(compositedChanged), &state);
    g_signal_connect(state.window, "notify::is-active", G_CALLBACK(activityChanged), &state);
    // Closing the window (the desktop asks) ends nothing: the service manager owns the process.
    g_signal_connect(state.window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    state.lastScale = gtk_widget_get_scale_factor(state.canvas);
}

DesktopWindow::~DesktopWindow() {
    // GTK itself holds a toplevel, so it must be destroyed explicitly, and the canvas goes with
    // it. The state is released only after this body, so a handler that runs during the
    // destruction still finds it.
    if (state_->window) gtk_widget_destroy(state_->window);
}

void DesktopWindow::show() {
    // Also realizes the window: the native window used below exists only from here on.
    gtk_widget_show_all(state_->window);
#ifdef GDK_WINDOWING_X11
    // Frame sync paces animations to the compositor: each frame would wait for its "drawn"
    // message (and, with no window manager, ask the root window for one at every frame). A widget
    // that changes once a second gains nothing from it.
    GdkWindow* native = gtk_widget_get_window(state_->window);
    if (native && GDK_IS_X11_WINDOW(native)) gdk_x11_window_set_frame_sync_enabled(native, FALSE);
#endif
    // Where it starts is not a move of the user's, whether or not a configure event reports it.
    if (!state_->onLayerShell) {
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(state_->window), &x, &y);
        state_->lastPosition = WindowPoint{static_cast<double>(x), static_cast<double>(y)};
    }
    // The constructor sets no shape, so the pointer region and any cut are made here.
    applyOutlineShape(*state_);
    state_->lastScale = gtk_widget_get_scale_factor(state_->canvas);
}

void DesktopWindow::moveTo(WindowPoint position) { placeWindow(*state_, position); }

int DesktopWindow::scale() const { return gtk_widget_get_scale_factor(state_->canvas); }

void DesktopWindow::redraw() { gtk_widget_queue_draw(state_->canvas); }

void DesktopWindow::redraw(const WindowRect& area) {
    // Rounded outwards so that partly covered pixels are redrawn too: x 10.4 with width 5.2 ends
    // at 15.6 and becomes 10 to 16, a width of 6.
    int x = static_cast<int>(std::floor(area.x));
    int y = static_cast<int>(std::floor(area.y));
    int right = static_cast<int>(std::ceil(area.x + area.width));
    int bottom = static_cast<int>(std::ceil(area.y + area.height));
    if (right <= x || bottom <= y) return;
    gtk_widget_queue_draw_area(state_->canvas, x, y, right - x, bottom - y);
}

void DesktopWindow::setAccessibleElements(std::vector<AccessibleElement> elements) {
    // Asked before the elements are replaced: if the focused one disappears, its old ring still
    // has to be wiped. With no focus before, there is none afterwards either.
    const bool hadFocus = focusedAccessibleCanvasElement(state_->canvas) != nullptr;
    setAccessibleCanvasElements(state_->canvas, std::move(elements));
    // The focused button may have moved or gone: its ring with it.
    if (hadFocus) gtk_widget_queue_draw(state_->canvas);
}

void DesktopWindow::setAccessibleName(const std::string& name) {
    AtkObject* accessible = gtk_widget_get_accessible(state_->canvas);
    // Each frame sets it again; readers hear of it only when it changes.
    const char* current = atk_object_get_name(accessible);
    if (current && name == current) return;
    atk_object_set_name(accessible, name.c_str());
}

unsigned long DesktopWindow::x11WindowId() const {
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(state_->window);
    // The check is made at run time, since a build with X11 support can also run on Wayland, where
    // the window has no such id.
    if (window && GDK_IS_X11_WINDOW(window)) return GDK_WINDOW_XID(window);
#endif
    return 0;
}

}  // namespace orvel::platform
