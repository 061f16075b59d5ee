/*
 * Keeps the list of players, decides which one is active, and builds from it the snapshot the
 * widget shows. Status changes advance a shared counter in notePlaybackStatus, and activePlayer
 * compares the moments it recorded, unless a player picked by hand takes precedence. snapshotOf
 * reads the active player and the artwork cache without changing either. showsDifferently then
 * compares two snapshots, leaving out progress that playback alone explains.
 */
#include "app/host_mpris/mpris_snapshot.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "shared/url_reference.h"

namespace orvel::app::mpris {
namespace {

// A URL the snapshot can carry: one the widget's decoder accepts, and absolute.
std::optional<std::string> snapshotURL(const std::optional<std::string>& url) {
    // An inline data: URL has no "://" and is left out here; its picture can still reach the
    // snapshot as bytes through cachedArtwork.
    if (!url || url->find("://") == std::string::npos || !isValidURLReference(*url)) return std::nullopt;
    return url;
}

std::optional<Bytes> cachedArtwork(const ArtworkCache& artworks, const std::optional<std::string>& url, ArtworkKind kind) {
    if (!url) return std::nullopt;
    const ArtworkCacheEntry* entry = findArtwork(artworks, *url, kind);
    // An entry without bytes gives the same result as no entry at all.
    return entry ? entry->bytes : std::nullopt;
}

// The progress `snapshot` would show at `at` if nothing but time had passed: 10000 ms while
// playing becomes 15000 five seconds later, and stays 10000 when paused. A known duration caps it.
std::int64_t predictedProgress(const PlaybackSnapshot& snapshot, platform::Date at) {
    std::int64_t progress = snapshot.progressMs.value_or(0);
    if (snapshot.state == PlaybackSnapshot::State::playing) {
        progress += static_cast<std::int64_t>(std::llround(at.secondsSince(snapshot.updatedAt) * 1000));
    }
    if (snapshot.durationMs) progress = std::min(progress, *snapshot.durationMs);
    return progress;
}

}  // namespace

// The pointer refers to the entry in the list, not a copy, and is valid only while that entry
// stays there.
Player* findPlayer(Players& players, std::string_view busName) {
    for (Player& player : players.players) {
        if (player.busName == busName) return &player;
    }
    return nullptr;
}

const Player* findPlayer(const Players& players, std::string_view busName) {
    for (const Player& player : players.players) {
        if (player.busName == busName) return &player;
    }
    return nullptr;
}

Player& addPlayer(Players& players, std::string busName) {
    // Adding a name already known returns the existing player with its state intact, so a player
    // announced twice is listed once.
    if (Player* existing = findPlayer(players, busName)) return *existing;
    Player& player = players.players.emplace_back();
    player.busName = std::move(busName);
    return player;
}

void removePlayer(Players& players, std::string_view busName) {
    std::erase_if(players.players, [&](const Player& player) { return player.busName == busName; });
    // Forgetting the choice as well keeps a player that later returns under this name from being
    // active at once.
    if (players.chosenBusName == busName) players.chosenBusName.reset();
}

// Expects the new status to be in `player` already, with the old one passed separately.
void notePlaybackStatus(Players& players, Player& player, const std::optional<std::string>& previousStatus) {
    const bool wasPlaying = previousStatus == "Playing";
    const bool isPlaying = player.playbackStatus == "Playing";
    // Only moving into or out of Playing counts; going from Paused to Stopped leaves the order of
    // players alone.
    if (wasPlaying == isPlaying) return;
    // Incrementing first makes the first moment 1 when the clock starts at 0, which keeps zero
    // free to mean never.
    player.lastActiveAt = ++players.clock;
    if (isPlaying) {
        player.startedPlayingAt = player.lastActiveAt;
        // Starting to play takes over from a player picked by hand.
        if (players.chosenBusName && *players.chosenBusName != player.busName) players.chosenBusName.reset();
    }
}

// Without a choice by hand, the playing player that started last wins, then the one last active.
// If A starts at 1 and B at 2, B is active; B pausing at 3 gives A, which still plays; A pausing
// at 4 keeps A, since 4 is later than 3.
const Player* activePlayer(const Players& players) {
    if (players.players.empty()) return nullptr;
    if (players.chosenBusName) {
        if (const Player* chosen = findPlayer(players, *players.chosenBusName)) return chosen;
    }
    const Player* best = nullptr;
    for (const Player& player : players.players) {
        if (player.playbackStatus != "Playing") continue;
        if (!best || player.startedPlayingAt > best->startedPlayingAt) best = &player;
    }
    if (best) return best;
    // `best` is still null here. Players that were never active tie at zero, and the strict
    // comparison then keeps the first in the list.
    for (const Player& player : players.players) {
        if (!best || player.lastActiveAt > best->lastActiveAt) best = &player;
    }
    return best;
}

const Player* playerAfterActive(const Players& players) {
    const Player* active = activePlayer(players);
    if (!active || players.players.size() < 2) return nullptr;
    std::vector<const Player*> ordered;
    for (const Player& player : players.players) ordered.push_back(&player);
    // Sorting by name gives a fixed cycle whatever order the players appeared in, so repeated
    // switching reaches each of them. After the last name it wraps to the first.
    std::sort(ordered.begin(), ordered.end(), [](const Player* a, const Player* b) { return a->busName < b->busName; });
    auto at = std::find(ordered.begin(), ordered.end(), active);
    // `active` points into the same list, so it was found and the step forward is valid.
    ++at;
    return at == ordered.end() ? ordered.front() : *at;
}

PlaybackSnapshot::State snapshotState(const std::optional<std::string>& playbackStatus) {
    if (playbackStatus == "Playing") return PlaybackSnapshot::State::playing;
    if (playbackStatus == "Paused") return PlaybackSnapshot::State::paused;
    // Stopped, a missing status and unknown text all count as idle.
    return PlaybackSnapshot::State::idle;
}

std::optional<PlaybackSnapshot::RepeatMode> repeatMode(const std::optional<std::string>& loopStatus) {
    if (loopStatus == "None") return PlaybackSnapshot::RepeatMode::off;
    if (loopStatus == "Playlist") return PlaybackSnapshot::RepeatMode::context;
    if (loopStatus == "Track") return PlaybackSnapshot::RepeatMode::track;
    return std::nullopt;
}

PlaybackSnapshot::Device snapshotDevice(const Player& player) {
    PlaybackSnapshot::Device device;
    device.id = player.busName;
    if (player.identity && !player.identity->empty()) {
        device.name = *player.identity;
    } else {
        // "org.mpris.MediaPlayer2.example" gives "example". The minimum keeps substr from throwing
        // when the name is shorter than the prefix.
        device.name = player.busName.substr(std::min(player.busName.size(), busNamePrefix.size()));
    }
    device.type = std::string(deviceType);
    if (player.volume) {
        // Clamping before rounding keeps a huge volume within the range llround can return; 0.456
        // gives 46 and 1.5 gives 100.
        device.volumePercent = std::clamp<std::int64_t>(std::llround(std::clamp(*player.volume, 0.0, 1.0) * 100), 0, 100);
    }
    device.supportsVolume = player.volumeWritable && player.canControl == true && player.volume.has_value();
    return device;
}

std::vector<Track> upcomingTracks(const Player& player) {
    if (!player.offersTrackList || player.hasTrackList == false) return {};
    // Tracks whose metadata came back for the list as it now is, in its order.
    std::vector<Track> known;
    // With ids A, B, C, D and metadata for A, B and D, `known` is A, B, D; when B is current, only
    // D is upcoming. Metadata for ids no longer listed is passed over.
    for (const std::string& id : player.trackIds) {
        auto track = std::find_if(player.tracks.begin(), player.tracks.end(),
                                  [&](const Track& candidate) { return candidate.trackId == id; });
        if (track != player.tracks.end()) known.push_back(*track);
    }
    auto current = std::find_if(known.begin(), known.end(),
                                [&](const Track& track) { return player.metadata.trackId && track.trackId == player.metadata.trackId; });
    // When the current track is not in the list there is no place to count from, so all known
    // tracks are shown.
    if (current == known.end()) return known;
    return std::vector<Track>(current + 1, known.end());
}

PlaybackSnapshot snapshotOf(const Players& players, const ArtworkCache& artworks, platform::Date now) {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = now;
    const Player* player = activePlayer(players);
    if (!player) {
        snapshot.state = PlaybackSnapshot::State::unavailable;
        snapshot.title = std::string(noPlayerTitle);
        snapshot.artist = std::string(noPlayerArtist);
        return snapshot;
    }
    const Track& track = player->metadata;
    snapshot.state = snapshotState(player->playbackStatus);
    snapshot.title = displayTitle(track);
    snapshot.artist = joinedArtists(track);
    snapshot.album = track.album.value_or("");
    snapshot.playlistName = player->activePlaylistName;
    snapshot.artworkURL = snapshotURL(track.artUrl);
    snapshot.artworkData = cachedArtwork(artworks, track.artUrl, ArtworkKind::cover);
    // The key is set only along with the bytes, which also guarantees that artUrl has a value.
    if (snapshot.artworkData) snapshot.artworkCacheKey = artworkKey(*track.artUrl);
    if (track.lengthMicroseconds) snapshot.durationMs = *track.lengthMicroseconds / 1000;
    if (player->positionMicroseconds && snapshot.state != PlaybackSnapshot::State::idle) {
        std::int64_t progress = std::max<std::int64_t>(0, *player->positionMicroseconds / 1000);
        if (snapshot.durationMs) progress = std::min(progress, *snapshot.durationMs);
        snapshot.progressMs = progress;
        // The progress was true when the position was read, not now. Keeping that moment beside it
        // lets predictedProgress add the right elapsed time.
        snapshot.updatedAt = player->positionReadAt;
    }
    snapshot.itemURI = snapshotURL(track.url);
    snapshot.device = snapshotDevice(*player);
    // The order must be kept, because planCommand uses a skipToQueueItem position as an index into
    // this list.
    for (const Track& upcoming : upcomingTracks(*player)) {
        if (!upcoming.trackId) continue;
        PlaybackSnapshot::QueueItem item;
        item.id = *upcoming.trackId;
        item.title = displayTitle(upcoming);
        item.subtitle = joinedArtists(upcoming);
        item.artworkURL = snapshotURL(upcoming.artUrl);
        item.thumbnailData = cachedArtwork(artworks, upcoming.artUrl, ArtworkKind::thumbnail);
        snapshot.upNext.push_back(std::move(item));
    }
    snapshot.shuffle = player->shuffle;
    snapshot.repeatMode = repeatMode(player->loopStatus);
    return snapshot;
}

bool showsDifferently(const PlaybackSnapshot& earlier, const PlaybackSnapshot& later) {
    PlaybackSnapshot a = earlier;
    PlaybackSnapshot b = later;
    // The two moving values are blanked in the copies so that the comparison covers everything
    // else; progress is judged separately below.
    a.updatedAt = b.updatedAt = {};
    a.progressMs = b.progressMs = std::nullopt;
    if (a != b) return true;
    if (earlier.progressMs.has_value() != later.progressMs.has_value()) return true;
    if (!later.progressMs) return false;
    // If 15000 ms was predicted, 15400 is ordinary drift and not worth a write, while 18000 means
    // a seek. A difference of exactly 1000 still counts as drift.
    return std::llabs(predictedProgress(earlier, later.updatedAt) - *later.progressMs) > 1000;
}

}  // namespace orvel::app::mpris
