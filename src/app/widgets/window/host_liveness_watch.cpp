#include <gio/gio.h>

#include <string>

#include "app/widgets/window/host_liveness_watch.h"
#include "platform/bus/session_bus.h"
#include "platform/system/build_identifiers.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {

struct HostLivenessWatch::State {
    HostLivenessCallbacks callbacks;
    GDBusConnection* connection = nullptr;
    guint watch = 0;
    guint poll = 0;
    bool seen = false;
};

namespace {

using State = HostLivenessWatch::State;

void stopPolling(State& state) {
    if (state.poll) g_source_remove(state.poll);
    state.poll = 0;
}

gboolean pollGoneHost(gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.callbacks.reloadAll();
    if (state.callbacks.anyShowsActiveHost()) return G_SOURCE_CONTINUE;
    state.poll = 0;
    return G_SOURCE_REMOVE;
}

void appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.seen = true;
    stopPolling(state);
}

void vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (!state.seen) return;
    state.seen = false;
    stopPolling(state);
    state.callbacks.reloadAll();
    if (state.callbacks.anyShowsActiveHost()) {
        state.poll = g_timeout_add(static_cast<guint>(inactiveReloadIntervalSeconds * 1000), pollGoneHost, &state);
    }
}

}  // namespace

HostLivenessWatch::HostLivenessWatch(HostLivenessCallbacks callbacks) : state_(std::make_unique<State>()) {
    state_->callbacks = std::move(callbacks);
    state_->connection = platform::sessionBus();
    if (!state_->connection) return;
    g_object_ref(state_->connection);
    state_->watch = g_bus_watch_name_on_connection(state_->connection, std::string(platform::hostBundleIdentifier).c_str(),
                                                   G_BUS_NAME_WATCHER_FLAGS_NONE, appeared, vanished, state_.get(), nullptr);
}

HostLivenessWatch::~HostLivenessWatch() {
    stopPolling(*state_);
    if (state_->watch) g_bus_unwatch_name(state_->watch);
    if (state_->connection) g_object_unref(state_->connection);
}

}  // namespace orvel::app
