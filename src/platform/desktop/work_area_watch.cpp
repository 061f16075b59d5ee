/*
 * Listens to GTK's display, screen and monitor signals and turns them into one deferred callback.
 * The handlers all end in schedule, which adds an idle source unless one is already waiting. The
 * State records its connections so that the destructor can undo them, and its address is the
 * handlers' user data, so it must stay put for as long as they are connected.
 */
#include "platform/desktop/work_area_watch.h"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

namespace orvel::platform {

struct WorkAreaWatch::State {
    std::function<void()> changed;
    guint pending = 0;
    std::vector<std::pair<GObject*, gulong>> connections;

    // The reference keeps the object alive until the destructor disconnects the handler, even if a
    // monitor has been unplugged by then.
    void connect(gpointer object, const char* signal, GCallback callback) {
        connections.emplace_back(G_OBJECT(object), g_signal_connect(object, signal, callback, this));
        g_object_ref(object);
    }
    void watchMonitor(GdkMonitor* monitor);
};

namespace {

using State = WorkAreaWatch::State;

// If one monitor reports geometry, work area and scale in a row, the first call sets pending, the
// other two return early, and changed runs once.
void schedule(State& state) {
    if (state.pending) return;
    state.pending = g_idle_add(
        [](gpointer data) -> gboolean {
            auto& state = *static_cast<State*>(data);
            // Reset before the callback, so that a change arriving during it schedules another
            // call.
            state.pending = 0;
            if (state.changed) state.changed();
            return G_SOURCE_REMOVE;
        },
        &state);
}

void monitorChanged(GObject*, GParamSpec*, gpointer data) { schedule(*static_cast<State*>(data)); }
void screenChanged(GdkScreen*, gpointer data) { schedule(*static_cast<State*>(data)); }
void monitorRemoved(GdkDisplay*, GdkMonitor*, gpointer data) { schedule(*static_cast<State*>(data)); }
// A monitor plugged in later was not in the constructor's loop, so its signals are connected here.
void monitorAdded(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.watchMonitor(monitor);
    schedule(state);
}

}  // namespace

void WorkAreaWatch::State::watchMonitor(GdkMonitor* monitor) {
    connect(monitor, "notify::geometry", G_CALLBACK(monitorChanged));
    connect(monitor, "notify::workarea", G_CALLBACK(monitorChanged));
    connect(monitor, "notify::scale-factor", G_CALLBACK(monitorChanged));
}

WorkAreaWatch::WorkAreaWatch(std::function<void()> changed) : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
    GdkDisplay* display = gdk_display_get_default();
    // Without a display nothing is connected and the callback never runs.
    if (!display) return;
    state_->connect(display, "monitor-added", G_CALLBACK(monitorAdded));
    state_->connect(display, "monitor-removed", G_CALLBACK(monitorRemoved));
    GdkScreen* screen = gdk_display_get_default_screen(display);
    state_->connect(screen, "size-changed", G_CALLBACK(screenChanged));
    state_->connect(screen, "monitors-changed", G_CALLBACK(screenChanged));
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        state_->watchMonitor(gdk_display_get_monitor(display, index));
    }
}

WorkAreaWatch::~WorkAreaWatch() {
    // A waiting idle call holds a pointer to the State, so it is cancelled before the State goes.
    if (state_->pending) g_source_remove(state_->pending);
    for (auto& [object, handler] : state_->connections) {
        g_signal_handler_disconnect(object, handler);
        g_object_unref(object);
    }
}

}  // namespace orvel::platform
