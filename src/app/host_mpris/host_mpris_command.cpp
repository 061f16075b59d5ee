#include "app/host_mpris/host_mpris_command.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/host_mpris/mpris_bus_bridge.h"
#include "platform/bus/session_bus.h"
#include "platform/bus/widget_center.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/desktop/file_watch.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"

namespace orvel::app {
namespace {

using namespace std::chrono_literals;

constexpr guint heartbeatIntervalSeconds = 5;
// The widget's append is one transaction; its writes to the database and its log come together.
constexpr auto storeQuietPeriod = 10ms;
// A press this old was made while no bridge ran; playing music long after it would surprise.
constexpr double staleRequestSeconds = 30;
// A writer's commit reaches the file (and wakes the watch) before readers can see it: the
// write-ahead log is synced, then its index updated. A busy disk can stretch that gap past the
// watch's quiet period, so the list is looked at again a little later, twice.
constexpr guint followUpDelaysMs[] = {50, 250};

struct MprisHost {
    GMainLoop* loop = nullptr;
    mpris::BusBridge bridge;
    std::optional<platform::FileWatch> storeWatch;
    guint heartbeatSource = 0;
    guint followUpSource = 0;
    std::size_t followUpsDone = 0;
    bool running = false;
    int exitStatus = 0;
};

void log(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", std::string(programName()).c_str(), message.c_str());
}

void writeSnapshot(const PlaybackSnapshot& snapshot) {
    if (!host::writePlaybackSnapshot(snapshot)) log("cannot write the playback snapshot");
    platform::reloadAllTimelines();
}

void drainCommands(MprisHost& host) {
    std::optional<std::vector<OrvelWidgetCommandRequest>> requests = host::takePendingCommands();
    if (!requests) {
        log("cannot take the pending commands; trying again at the next change");
        return;
    }
    platform::Date now = platform::now();
    for (const OrvelWidgetCommandRequest& request : *requests) {
        if (now.secondsSince(request.createdAt) > staleRequestSeconds) {
            log("dropped " + std::string(platform::rawValue(request.command)) + ": made too long ago");
            continue;
        }
        mpris::carryOutCommand(host.bridge, request);
    }
}

void followUp(MprisHost& host) {
    if (host.followUpSource) g_source_remove(host.followUpSource);
    host.followUpSource = 0;
    if (host.followUpsDone >= std::size(followUpDelaysMs)) return;
    host.followUpSource = g_timeout_add(
        followUpDelaysMs[host.followUpsDone],
        [](gpointer data) -> gboolean {
            auto& following = *static_cast<MprisHost*>(data);
            following.followUpSource = 0;
            ++following.followUpsDone;
            drainCommands(following);
            followUp(following);
            return G_SOURCE_REMOVE;
        },
        &host);
}

void storeChanged(MprisHost& host) {
    drainCommands(host);
    host.followUpsDone = 0;
    followUp(host);
}

std::vector<std::filesystem::path> watchedStoreFiles() {
    std::filesystem::path database = platform::DefaultsSuite::fileForSuite(platform::appGroupIdentifier);
    return {database, database.string() + "-wal"};
}

gboolean beat(gpointer) {
    host::writeHeartbeat();
    return G_SOURCE_CONTINUE;
}

gboolean stop(gpointer data) {
    g_main_loop_quit(static_cast<MprisHost*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

void nameAcquired(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<MprisHost*>(data);
    if (host.running) return;
    host.running = true;
    host::writeHeartbeat();
    host.bridge.write = writeSnapshot;
    mpris::startBusBridge(host.bridge);
    host.storeWatch.emplace(watchedStoreFiles(), storeQuietPeriod, [&host] { storeChanged(host); });
    drainCommands(host);
    host.heartbeatSource = g_timeout_add_seconds(heartbeatIntervalSeconds, beat, &host);
    std::printf("%s: MPRIS bridge running as %s; Ctrl-C stops it\n", std::string(programName()).c_str(), name);
    std::fflush(stdout);
}

void nameLost(GDBusConnection*, const gchar* name, gpointer data) {
    auto& host = *static_cast<MprisHost*>(data);
    log(std::string("cannot own the bus name ") + name + " (is another host application running?)");
    host.exitStatus = 1;
    g_main_loop_quit(host.loop);
}

}  // namespace

int runMprisHostCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) return usageError(std::string("unexpected argument \"").append(arguments.front()).append("\""));

    GDBusConnection* bus = platform::sessionBus();
    if (!bus) {
        log("no D-Bus session bus; there are no players to follow");
        return 1;
    }
    if (!host::createSharedContainer()) {
        log("cannot create the app-group container folder");
        return 1;
    }

    MprisHost host;
    host.loop = g_main_loop_new(nullptr, FALSE);
    host.bridge.bus = bus;
    std::string busName(platform::hostBundleIdentifier);
    // Nothing is written before the name is ours: a second host must not overwrite the first's state.
    guint ownerId = g_bus_own_name_on_connection(bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nameAcquired,
                                                 nameLost, &host, nullptr);
    guint interruptSource = g_unix_signal_add(SIGINT, stop, &host);
    guint terminateSource = g_unix_signal_add(SIGTERM, stop, &host);

    g_main_loop_run(host.loop);

    mpris::stopBusBridge(host.bridge);
    host.storeWatch.reset();
    for (guint source : {host.heartbeatSource, host.followUpSource, interruptSource, terminateSource}) {
        if (source) g_source_remove(source);
    }
    g_bus_unown_name(ownerId);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_main_loop_unref(host.loop);
    return host.exitStatus;
}

}  // namespace orvel::app
