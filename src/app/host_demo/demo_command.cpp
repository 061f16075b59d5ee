/*
 * Plays the host's role with a built-in playlist. The covers are drawn once, before the main loop;
 * from then on a timer moves the player forward, applies the pending widget commands and publishes
 * a new snapshot when something changed. Player, covers and timer id live in one DemoHost that the
 * callbacks share.
 */
#include "app/host_demo/demo_command.h"

#include <gio/gio.h>

#include <string>

#include "app/host/host_program.h"
#include "app/host_demo/demo_artwork.h"
#include "app/host_demo/demo_player.h"
#include "platform/bus/widget_center.h"
#include "platform/system/clock.h"
#include "shared/host_application.h"

namespace orvel::app {
namespace {

constexpr guint commandIntervalMs = 250;

struct DemoHost {
    DemoPlayer player;
    DemoArtworks artworks;
    guint commandSource = 0;
};

DemoArtworks drawPlaylistArtworks() {
    DemoArtworks artworks;
    // Both lists get an entry for each track even when drawing fails, so their indexes stay in
    // step with the playlist.
    for (const DemoTrack& track : demoPlaylist) {
        artworks.covers.push_back(drawDemoArtwork(track, demoArtworkSide));
        artworks.thumbnails.push_back(drawDemoArtwork(track, demoThumbnailSide));
    }
    return artworks;
}

// The snapshot is written first, so that the reloaded timelines can find the new state.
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
            // The command stands left of ||, since an earlier change would otherwise short-circuit
            // it away.
            changed = applyDemoCommand(host.player, request, now) || changed;
        }
    }
    if (changed) publish(host);
    return G_SOURCE_CONTINUE;
}

void start(DemoHost& host) {
    host.player = startDemoPlayer(platform::now());
    publish(host);
    host.commandSource = g_timeout_add(commandIntervalMs, takeCommands, &host);
}

}  // namespace

int runDemoHostCommand(std::string_view, Arguments arguments) {
    if (!arguments.empty()) return usageError(std::string("unexpected argument \"").append(arguments.front()).append("\""));

    GDBusConnection* bus = openHostBus("the widget could not tell that the host is running");
    if (!bus) return 1;

    DemoHost host;
    host.artworks = drawPlaylistArtworks();
    // The callbacks may hold host by reference because runHostProgram blocks until the loop has
    // ended. stopping runs only after started, so commandSource is set by then.
    return runHostProgram(bus, {.role = "demo host",
                                .started = [&host] { start(host); },
                                .stopping = [&host] { g_source_remove(host.commandSource); }});
}

}  // namespace orvel::app
