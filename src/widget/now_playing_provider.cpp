/*
 * Supplies the widget's entries, from shared storage when a snapshot loads and from fixed ready
 * texts when none does. Snapshot and timeline requests first run the stale-process check, then
 * build an entry; the timeline also picks its reload time by whether the host is active. The
 * placeholder skips both the check and the storage, so it answers from memory.
 */
#include "widget/now_playing_provider.h"

#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "widget/stale_process_guard.h"

namespace orvel {
namespace {

constexpr std::string_view readyTitle = "Orvel is ready";
constexpr std::string_view readyArtist = "Connect Spotify to begin";
constexpr std::string_view readyAlbum = "Artwork First";

}  // namespace

// Function-local statics: created once, at the first use, even when two threads get there at once.
const PlaybackSnapshot& fallbackSnapshot() {
    static const PlaybackSnapshot snapshot = [] {
        PlaybackSnapshot value;
        // This is the time of the first call and does not advance later in the process.
        value.updatedAt = platform::now();
        value.state = PlaybackSnapshot::State::unavailable;
        value.title = readyTitle;
        value.artist = readyArtist;
        value.album = readyAlbum;
        return value;
    }();
    return snapshot;
}

const OrvelNowPlayingEntry& placeholderEntry() {
    static const OrvelNowPlayingEntry entry = [] {
        OrvelNowPlayingEntry value;
        value.date = platform::now();
        value.title = readyTitle;
        value.artist = readyArtist;
        value.album = readyAlbum;
        value.state = PlaybackSnapshot::State::unavailable;
        value.playbackUpdatedAt = platform::now();
        value.appearance = OrvelWidgetAppearance::artworkFirst;
        value.clickAction = OrvelWidgetClickAction::openOrvel;
        // The member's default is false; the placeholder shows an active host without asking.
        value.isHostActive = true;
        return value;
    }();
    return entry;
}

OrvelNowPlayingEntry buildNowPlayingEntry() {
    // The bus answers while the stores are read.
    platform::RunningQuestion running = askIsHostApplicationRunning();
    std::optional<PlaybackSnapshot> loaded = loadPlaybackSnapshot();
    // The reference points into loaded when there is one, so loaded must stay alive while the
    // fields below are copied.
    const PlaybackSnapshot& snapshot = loaded ? *loaded : fallbackSnapshot();
    OrvelNowPlayingEntry entry;
    entry.date = platform::now();
    entry.title = snapshot.title;
    entry.artist = snapshot.artist;
    entry.album = snapshot.album;
    entry.playlistName = snapshot.playlistName;
    entry.state = snapshot.state;
    entry.playbackUpdatedAt = snapshot.updatedAt;
    entry.progressMs = snapshot.progressMs;
    entry.durationMs = snapshot.durationMs;
    entry.isSaved = snapshot.isSaved;
    if (loaded) {
        // The loaded snapshot is ours alone: its large parts move instead of being copied.
        entry.artworkData = std::move(loaded->artworkData);
        entry.device = std::move(loaded->device);
        entry.upNext = std::move(loaded->upNext);
    } else {
        // The fallback is a shared constant that later calls use again, so its parts are copied.
        entry.artworkData = snapshot.artworkData;
        entry.device = snapshot.device;
        entry.upNext = snapshot.upNext;
    }
    entry.appearance = loadWidgetAppearance();
    entry.clickAction = loadWidgetClickAction();
    // The question was sent at the top; its answer is taken last, after the storage reads it ran
    // beside. The move hands it over for this one use.
    entry.isHostActive = isHostApplicationActive(std::move(running));
    return entry;
}

OrvelNowPlayingEntry OrvelNowPlayingProvider::placeholder(platform::WidgetFamily) const { return placeholderEntry(); }

OrvelNowPlayingEntry OrvelNowPlayingProvider::getSnapshot(platform::WidgetFamily) const {
    // Checked before the build, so a replaced bundle ends the process before any storage is read.
    exitIfBundleReplaced();
    return buildNowPlayingEntry();
}

platform::Timeline<OrvelNowPlayingEntry> OrvelNowPlayingProvider::getTimeline(platform::WidgetFamily) const {
    exitIfBundleReplaced();
    OrvelNowPlayingEntry entry = buildNowPlayingEntry();
    // An active host gives 300 seconds; an inactive one gives 5, so its return shows up soon.
    const double interval = entry.isHostActive ? activeReloadIntervalSeconds : inactiveReloadIntervalSeconds;
    // "Now" read after the build, not the entry's date.
    const Date reloadAfter = platform::now().addingSeconds(interval);
    // The timeline holds one entry; newer content comes with the next reload.
    return {{std::move(entry)}, reloadAfter};
}

}  // namespace orvel
