/*
 * Asks for a reload when the host's bus name loses its owner after having had one. GLib calls the
 * two handlers with the State as their data, and the seen flag carries what one learned to the
 * other.
 */
#include <gio/gio.h>

#include <string>

#include "app/widgets/window/host_liveness_watch.h"
#include "platform/bus/session_bus.h"
#include "platform/system/build_identifiers.h"

namespace orvel::app {

struct HostLivenessWatch::State {
    HostLivenessCallbacks callbacks;
    GDBusConnection* connection = nullptr;
    guint watch = 0;
    bool seen = false;
};

namespace {

using State = HostLivenessWatch::State;

void appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.seen = true;
}

void vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    // GLib also reports a name that has no owner when the watch begins; with no host seen yet,
    // that call asks for nothing.
    if (!state.seen) return;
    state.seen = false;
    state.callbacks.reloadAll();
}

}  // namespace

HostLivenessWatch::HostLivenessWatch(HostLivenessCallbacks callbacks) : state_(std::make_unique<State>()) {
    state_->callbacks = std::move(callbacks);
    state_->connection = platform::sessionBus();
    // Without a session bus the watch id stays 0 and no handler ever runs.
    if (!state_->connection) return;
    g_object_ref(state_->connection);
    state_->watch = g_bus_watch_name_on_connection(state_->connection, std::string(platform::hostBundleIdentifier).c_str(),
                                                   G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished, state_.get(), nullptr);
}

HostLivenessWatch::~HostLivenessWatch() {
    // The handlers hold a bare pointer to the State, so the watch ends before the State is freed.
    if (state_->watch) g_bus_unwatch_name(state_->watch);
    if (state_->connection) g_object_unref(state_->connection);
}

}  // namespace orvel::app
