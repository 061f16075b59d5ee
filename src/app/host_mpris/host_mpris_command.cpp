#include "app/host_mpris/host_mpris_command.h"

#include <gio/gio.h>
#include <malloc.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/host/host_program.h"
#include "app/host_mpris/mpris_bus_bridge.h"
#include "platform/bus/widget_center.h"
#include "platform/desktop/file_watch.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"

namespace orvel::app {
namespace {

using namespace std::chrono_literals;

// The widget's append is one transaction; its writes to the database and its log come together.
constexpr auto storeQuietPeriod = 10ms;
// A press this old was made while no bridge ran; playing music long after it would surprise.
constexpr double staleRequestSeconds = 30;
// A writer's commit reaches the file (and wakes the watch) before readers can see it: the
// write-ahead log is synced, then its index updated. A busy disk can stretch that gap past the
// watch's quiet period, so the list is looked at again a little later, twice.
constexpr guint followUpDelaysMs[] = {50, 250};

struct MprisHost {
    mpris::BusBridge bridge;
    std::optional<platform::FileWatch> storeWatch;
    guint followUpSource = 0;
    std::size_t followUpsDone = 0;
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

void start(MprisHost& host) {
    host.bridge.write = writeSnapshot;
    mpris::startBusBridge(host.bridge);
    host.storeWatch.emplace(sharedDefaultsFiles(), storeQuietPeriod, [&host] { storeChanged(host); });
    drainCommands(host);
}

void stop(MprisHost& host) {
    mpris::stopBusBridge(host.bridge);
    host.storeWatch.reset();
    if (host.followUpSource) g_source_remove(host.followUpSource);
    host.followUpSource = 0;
}

}  // namespace

int runMprisHostCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) return usageError(std::string("unexpected argument \"").append(arguments.front()).append("\""));
    // The bridge runs all session long: one malloc arena for its few threads rather than one each, and
    // a fixed threshold above which blocks (a cover file, its pixels) are mapped apart and unmapped
    // when freed; by default the threshold grows to the largest block freed, keeping such blocks in the heap.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    GDBusConnection* bus = openHostBus("there are no players to follow");
    if (!bus) return 1;

    MprisHost host;
    host.bridge.bus = bus;
    return runHostProgram(bus, {.role = "MPRIS bridge",
                                .started = [&host] { start(host); },
                                .stopping = [&host] { stop(host); }});
}

}  // namespace orvel::app
