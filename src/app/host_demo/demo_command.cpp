#include "app/host_demo/demo_command.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

#include "app/host_demo/demo_artwork.h"
#include "app/host_demo/demo_player.h"
#include "platform/bus/session_bus.h"
#include "platform/bus/widget_center.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"

namespace orvel::app {
namespace {

constexpr guint commandIntervalMs = 250;
constexpr guint heartbeatIntervalSeconds = 5;

struct DemoHost {
    GMainLoop* loop = nullptr;
    DemoPlayer player;
    DemoArtworks artworks;
    guint commandSource = 0;
    guint heartbeatSource = 0;
    int exitStatus = 0;
};

DemoArtworks drawPlaylistArtworks() {
    DemoArtworks artworks;
    for (const DemoTrack& track : demoPlaylist) {
        artworks.covers.push_back(drawDemoArtwork(track, demoArtworkSide));
        artworks.thumbnails.push_back(drawDemoArtwork(track, demoThumbnailSide));
    }
    return artworks;
}

void publish(DemoHost& host) {
    host::writePlaybackSnapshot(demoSnapshot(host.player, host.artworks, platform::now()));
    platform::reloadAllTimelines();
}

gboolean takeCommands(gpointer data) {
    auto& host = *static_cast<DemoHost*>(data);
    Date now = platform::now();
    bool changed = advanceDemoPlayer(host.player, now);
    if (auto requests = host::takePendingCommands()) {
        for (const OrvelWidgetCommandRequest& request : *requests) {
            changed = applyDemoCommand(host.player, request, now) || changed;
        }
    }
    if (changed) publish(host);
    return G_SOURCE_CONTINUE;
}

gboolean beat(gpointer) {
    host::writeHeartbeat();
    return G_SOURCE_CONTINUE;
}

gboolean stop(gpointer data) {
    g_main_loop_quit(static_cast<DemoHost*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

void nameAcquired(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<DemoHost*>(data);
    if (host.commandSource) return;
    host.player = startDemoPlayer(platform::now());
    host::writeHeartbeat();
    publish(host);
    host.commandSource = g_timeout_add(commandIntervalMs, takeCommands, &host);
    host.heartbeatSource = g_timeout_add_seconds(heartbeatIntervalSeconds, beat, &host);
    std::printf("%s: demo host running as %s; Ctrl-C stops it\n", std::string(programName()).c_str(), name);
    std::fflush(stdout);
}

void nameLost(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<DemoHost*>(data);
    std::fprintf(stderr, "%s: cannot own the bus name %s (is another host application running?)\n",
                 std::string(programName()).c_str(), name);
    host.exitStatus = 1;
    g_main_loop_quit(host.loop);
}

}  // namespace

int runDemoHostCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) return usageError(std::string("unexpected argument \"").append(arguments.front()).append("\""));

    GDBusConnection* bus = platform::sessionBus();
    if (!bus) {
        std::fprintf(stderr, "%s: no D-Bus session bus; the widget could not tell that the host is running\n",
                     std::string(programName()).c_str());
        return 1;
    }
    if (!host::createSharedContainer()) {
        std::fprintf(stderr, "%s: cannot create the app-group container folder\n", std::string(programName()).c_str());
        return 1;
    }

    DemoHost host;
    host.loop = g_main_loop_new(nullptr, FALSE);
    host.artworks = drawPlaylistArtworks();
    std::string busName(platform::hostBundleIdentifier);
    // Nothing is written before the name is ours: a second host must not overwrite the first's state.
    guint ownerId = g_bus_own_name_on_connection(bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nameAcquired,
                                                 nameLost, &host, nullptr);
    guint interruptSource = g_unix_signal_add(SIGINT, stop, &host);
    guint terminateSource = g_unix_signal_add(SIGTERM, stop, &host);

    g_main_loop_run(host.loop);

    for (guint source : {host.commandSource, host.heartbeatSource, interruptSource, terminateSource}) {
        if (source) g_source_remove(source);
    }
    g_bus_unown_name(ownerId);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_main_loop_unref(host.loop);
    return host.exitStatus;
}

}  // namespace orvel::app
