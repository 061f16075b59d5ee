#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/host_mpris/mpris_artwork_cache.h"
#include "app/host_mpris/mpris_command.h"
#include "app/host_mpris/mpris_snapshot.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

// The bridge's bus client: finds the MPRIS players on the session bus, follows them through
// their signals, and carries out what the widget asks. All on the default main context; every
// call to a player is asynchronous and has a timeout, so a player that hangs costs only what it
// was asked for.
namespace orvel::app::mpris {

inline constexpr int playerCallTimeoutMs = 1000;

struct BusBridge {
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = nullptr;
    Players players;
    std::map<std::string, std::string> owners;  // bus name → unique name of its owner
    ArtworkCache artworks;
    // Artwork being fetched (a few at a time, so that one stalled server holds up nothing else; by
    // key) and waiting to be (by URL), covers first.
    std::vector<std::pair<std::string, ArtworkKind>> fetching;
    std::deque<std::pair<std::string, ArtworkKind>> fetchQueue;
    // What was written last, to skip writes that would show nothing new, and to find the track a
    // skipToQueueItem position means.
    std::optional<PlaybackSnapshot> written;
    // Called with each snapshot that shows something new.
    std::function<void(const PlaybackSnapshot&)> write;

    unsigned refreshSource = 0;
    bool positionWanted = false;
    bool positionReading = false;
    bool refreshWanted = false;
    std::set<std::string> trackListsReading;
    std::set<std::string> trackListsStale;
    std::chrono::steady_clock::time_point lastWriteAt{};
    std::vector<unsigned> subscriptions;
};

// Subscribes to the signals and looks for the players already running; the first snapshot is
// written once they are listed.
void startBusBridge(BusBridge& bridge);
void stopBusBridge(BusBridge& bridge);

// Carries out one request of the widget.
void carryOutCommand(BusBridge& bridge, const OrvelWidgetCommandRequest& request);

}  // namespace orvel::app::mpris
