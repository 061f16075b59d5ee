/*
 * Models playback as arithmetic on a stored position and the time it was taken, so no timer has to
 * tick. Commands first bring the player up to `now`, then change the track, the state, or the
 * volume of the current device. Drawing a snapshot leaves the player as it is, so
 * `advanceDemoPlayer` has to run beforehand for a finished track to give way to the next. Track
 * and device indices wrap within their fixed lists, which keeps direct indexing in range.
 */
#include "app/host_demo/demo_player.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orvel::app {
namespace {

using State = PlaybackSnapshot::State;

// A clock set back, or a difference that is not a number, counts as no time passed. The upper cap
// keeps the conversion to an integer in range.
std::int64_t elapsedMs(Date from, Date to) {
    double milliseconds = to.secondsSince(from) * 1000.0;
    if (!(milliseconds > 0)) return 0;
    return static_cast<std::int64_t>(std::min(milliseconds, 1e15));
}

// Wraps any index into the playlist and restarts the clock with the position; a paused player
// stays paused.
void moveTo(DemoPlayer& player, std::size_t trackIndex, Date now) {
    player.trackIndex = trackIndex % demoPlaylist.size();
    player.positionMs = 0;
    player.positionAt = now;
}

// Freezes the current position at `now`, so that a change of state keeps it.
void settle(DemoPlayer& player, Date now) {
    player.positionMs = demoPosition(player, now);
    player.positionAt = now;
}

// The result is clamped, so 95 plus 10 gives 100. A remembered mute level is dropped even when the
// volume stays put: after volume down on a muted device, the next mute command finds nothing to
// restore.
bool changeVolume(DemoPlayer& player, std::int64_t delta) {
    if (!demoDevices[player.deviceIndex].supportsVolume) return false;
    std::int64_t& volume = player.volumePercent[player.deviceIndex];
    std::int64_t changed = std::clamp<std::int64_t>(volume + delta, 0, 100);
    player.volumeBeforeMute[player.deviceIndex].reset();
    if (changed == volume) return false;
    volume = changed;
    return true;
}

// Muting at 60 remembers 60 and sets 0; the next call restores 60 and forgets it. A volume already
// at 0 with nothing remembered stays as it is.
bool toggleMute(DemoPlayer& player) {
    if (!demoDevices[player.deviceIndex].supportsVolume) return false;
    std::int64_t& volume = player.volumePercent[player.deviceIndex];
    std::optional<std::int64_t>& before = player.volumeBeforeMute[player.deviceIndex];
    if (before) {
        volume = *before;
        before.reset();
        return true;
    }
    if (volume == 0) return false;
    before = volume;
    volume = 0;
    return true;
}

}  // namespace

DemoPlayer startDemoPlayer(Date now) {
    DemoPlayer player;
    player.positionMs = 42'000;
    player.positionAt = now;
    player.saved[1] = true;
    player.saved[4] = true;
    return player;
}

// While paused the stored position is the answer, however old `positionAt` is. The clamp holds a
// track that has run out at its full length until the player is advanced.
std::int64_t demoPosition(const DemoPlayer& player, Date now) {
    std::int64_t position = player.positionMs;
    if (player.state == State::playing) position += elapsedMs(player.positionAt, now);
    return std::clamp<std::int64_t>(position, 0, demoPlaylist[player.trackIndex].durationMs);
}

// From 42,000 ms in track 0, 180 seconds later the position is 222,000; taking off that track's
// 214,000 leaves 8,000 ms in track 1. The loop passes several tracks after a long gap, and ends
// because each duration is positive. Without a track change the base is left alone, so fractions
// of a millisecond are not lost at every call.
bool advanceDemoPlayer(DemoPlayer& player, Date now) {
    if (player.state != State::playing) return false;
    std::int64_t position = player.positionMs + elapsedMs(player.positionAt, now);
    bool changed = false;
    while (position >= demoPlaylist[player.trackIndex].durationMs) {
        position -= demoPlaylist[player.trackIndex].durationMs;
        player.trackIndex = (player.trackIndex + 1) % demoPlaylist.size();
        changed = true;
    }
    if (changed) {
        player.positionMs = position;
        player.positionAt = now;
    }
    return changed;
}

// With track 6 playing, positions 0 and 1 give tracks 7 and 0. Six positions in a playlist of
// eight never reach the current track or repeat one.
std::size_t demoQueueTrackIndex(const DemoPlayer& player, std::size_t position) {
    return (player.trackIndex + 1 + position) % demoPlaylist.size();
}

bool applyDemoCommand(DemoPlayer& player, const OrvelWidgetCommandRequest& request, Date now) {
    using Command = OrvelWidgetPlaybackCommand;
    // Has to come first, so that the command acts on the track playing at `now` and not on one
    // that has already ended.
    advanceDemoPlayer(player, now);
    switch (request.command) {
        case Command::togglePlayback:
            // Must precede the flip: the elapsed time counts only while the state is playing.
            // Pausing without it would lose the time since `positionAt`, and resuming would add
            // the whole pause.
            settle(player, now);
            player.state = player.state == State::playing ? State::paused : State::playing;
            return true;
        case Command::previous:
            // Early in a track, go back one; later, start this one again.
            if (demoPosition(player, now) < 3'000) {
                // Adding the size first keeps the unsigned index from going below zero: track 0
                // gives 0 + 8 - 1 = 7, the last track.
                moveTo(player, player.trackIndex + demoPlaylist.size() - 1, now);
            } else {
                moveTo(player, player.trackIndex, now);
            }
            return true;
        case Command::next:
            moveTo(player, player.trackIndex + 1, now);
            return true;
        case Command::mute: return toggleMute(player);
        case Command::volumeDown: return changeVolume(player, -demoVolumeStep);
        case Command::volumeUp: return changeVolume(player, demoVolumeStep);
        case Command::toggleSaved:
            player.saved[player.trackIndex] = !player.saved[player.trackIndex];
            return true;
        case Command::nextDevice:
            player.deviceIndex = (player.deviceIndex + 1) % demoDevices.size();
            return true;
        case Command::skipToQueueItem: {
            if (!request.argument || *request.argument < 0 ||
                *request.argument >= static_cast<std::int64_t>(demoUpNextLength)) {
                return false;
            }
            // The argument counts from the track after the current one, so it is translated before
            // the move. Unlike previous and next, this also starts a paused player.
            moveTo(player, demoQueueTrackIndex(player, static_cast<std::size_t>(*request.argument)), now);
            if (player.state != State::playing) player.state = State::playing;
            return true;
        }
    }
    return false;
}

PlaybackSnapshot demoSnapshot(const DemoPlayer& player, const DemoArtworks& artworks, Date now) {
    const DemoTrack& track = demoPlaylist[player.trackIndex];
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = now;
    snapshot.state = player.state;
    snapshot.title = std::string(track.title);
    snapshot.artist = std::string(track.artist);
    snapshot.album = std::string(track.album);
    snapshot.playlistName = std::string(demoPlaylistName);
    snapshot.artworkCacheKey = "demo-cover-" + std::to_string(player.trackIndex);
    // The artwork lists may be shorter than the playlist; the snapshot then goes without a
    // picture.
    if (player.trackIndex < artworks.covers.size()) snapshot.artworkData = artworks.covers[player.trackIndex];
    snapshot.progressMs = demoPosition(player, now);
    snapshot.durationMs = track.durationMs;
    snapshot.itemURI = "orvel-demo:track:" + std::to_string(player.trackIndex);
    snapshot.isSaved = player.saved[player.trackIndex];

    const DemoDevice& device = demoDevices[player.deviceIndex];
    PlaybackSnapshot::Device shown;
    shown.id = std::string(device.id);
    shown.name = std::string(device.name);
    shown.type = std::string(device.type);
    shown.supportsVolume = device.supportsVolume;
    // Left unset for a device without volume control, although the player holds a number for it.
    if (device.supportsVolume) shown.volumePercent = player.volumePercent[player.deviceIndex];
    snapshot.device = shown;

    for (std::size_t position = 0; position < demoUpNextLength; ++position) {
        std::size_t index = demoQueueTrackIndex(player, position);
        const DemoTrack& next = demoPlaylist[index];
        PlaybackSnapshot::QueueItem item;
        // The id joins track and place, so it changes as the queue moves up: track 2 is
        // "demo-track-2-1" while track 0 plays and "demo-track-2-0" once track 1 does.
        item.id = "demo-track-" + std::to_string(index) + "-" + std::to_string(position);
        item.title = std::string(next.title);
        item.subtitle = std::string(next.artist);
        if (index < artworks.thumbnails.size()) item.thumbnailData = artworks.thumbnails[index];
        snapshot.upNext.push_back(std::move(item));
    }
    snapshot.shuffle = false;
    snapshot.repeatMode = PlaybackSnapshot::RepeatMode::context;
    return snapshot;
}

}  // namespace orvel::app
