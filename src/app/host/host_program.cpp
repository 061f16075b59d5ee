/*
 * Runs the frame of a host application: it owns a bus name, writes a heartbeat at an interval and
 * winds down in a fixed order. A caller first gets a connection from openHostBus, then hands it to
 * runHostProgram, which blocks in a GLib main loop. The steps in between happen in callbacks that
 * share one RunningHost on that function's stack, and either a signal or a lost name ends the
 * loop.
 */
#include "app/host/host_program.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

#include "app/command_line/command_line.h"
#include "platform/bus/session_bus.h"
#include "platform/system/build_identifiers.h"
#include "shared/host_application.h"

namespace orvel::app {
namespace {

constexpr guint heartbeatIntervalSeconds = 5;

struct RunningHost {
    const HostProgram& program;
    GMainLoop* loop = nullptr;
    guint heartbeatSource = 0;
    // Set when the name is first acquired; it keeps started from running twice and lets stopping
    // run only after it.
    bool running = false;
    int exitStatus = 0;
};

gboolean beat(gpointer) {
    host::writeHeartbeat();
    return G_SOURCE_CONTINUE;
}

// Keeps its source installed, so that the cleanup in runHostProgram can still remove it by id.
gboolean stop(gpointer data) {
    g_main_loop_quit(static_cast<RunningHost*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

void nameAcquired(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<RunningHost*>(data);
    if (host.running) return;
    host.running = true;
    host::writeHeartbeat();
    if (host.program.started) host.program.started();
    host.heartbeatSource = g_timeout_add_seconds(heartbeatIntervalSeconds, beat, &host);
    std::printf("%s: %s running as %s; Ctrl-C stops it\n", std::string(programName()).c_str(),
                std::string(host.program.role).c_str(), name);
    std::fflush(stdout);
}

// Also called when the name was already taken at the start; running is then still false, so the
// stopping callback is skipped.
void nameLost(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<RunningHost*>(data);
    std::fprintf(stderr, "%s: cannot own the bus name %s (is another host application running?)\n",
                 std::string(programName()).c_str(), name);
    host.exitStatus = 1;
    g_main_loop_quit(host.loop);
}

}  // namespace

GDBusConnection* openHostBus(std::string_view withoutBus) {
    GDBusConnection* bus = platform::sessionBus();
    if (!bus) {
        std::fprintf(stderr, "%s: no D-Bus session bus; %s\n", std::string(programName()).c_str(),
                     std::string(withoutBus).c_str());
        return nullptr;
    }
    if (!host::createSharedContainer()) {
        std::fprintf(stderr, "%s: cannot create the app-group container folder\n", std::string(programName()).c_str());
        return nullptr;
    }
    return bus;
}

int runHostProgram(GDBusConnection* bus, const HostProgram& program) {
    RunningHost host{program};
    host.loop = g_main_loop_new(nullptr, FALSE);
    std::string busName(platform::hostBundleIdentifier);
    // Nothing is written before the name is ours: a second host must not overwrite the first's state.
    guint ownerId = g_bus_own_name_on_connection(bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nameAcquired,
                                                 nameLost, &host, nullptr);
    guint interruptSource = g_unix_signal_add(SIGINT, stop, &host);
    guint terminateSource = g_unix_signal_add(SIGTERM, stop, &host);

    g_main_loop_run(host.loop);

    if (host.running && program.stopping) program.stopping();
    // An id of 0 means the heartbeat timer was never made, and g_source_remove must not be given
    // 0.
    for (guint source : {host.heartbeatSource, interruptSource, terminateSource}) {
        if (source) g_source_remove(source);
    }
    g_bus_unown_name(ownerId);
    // Sends what is still queued on the connection before the process may exit.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_main_loop_unref(host.loop);
    return host.exitStatus;
}

}  // namespace orvel::app
