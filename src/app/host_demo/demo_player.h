#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/host_demo/demo_playlist.h"
#include "shared/command_queue.h"
#include "shared/playback_snapshot.h"

// The demo host's player: a plain value that commands and the passing of time change.
namespace orvel::app {

inline constexpr std::int64_t demoVolumeStep = 10;
inline constexpr std::size_t demoUpNextLength = 6;

struct DemoPlayer {
    std::size_t trackIndex = 0;
    PlaybackSnapshot::State state = PlaybackSnapshot::State::playing;
    // The position was positionMs at positionAt; while playing it grows with real time.
    std::int64_t positionMs = 0;
    Date positionAt{};
    std::size_t deviceIndex = 0;
    std::vector<std::int64_t> volumePercent = std::vector<std::int64_t>(demoDevices.size(), 60);
    // The volume to restore when a muted device is unmuted.
    std::vector<std::optional<std::int64_t>> volumeBeforeMute = std::vector<std::optional<std::int64_t>>(demoDevices.size());
    std::vector<bool> saved = std::vector<bool>(demoPlaylist.size(), false);
    friend bool operator==(const DemoPlayer&, const DemoPlayer&) = default;
};

DemoPlayer startDemoPlayer(Date now);

// The position at `now`, within 0 and the track's length.
std::int64_t demoPosition(const DemoPlayer& player, Date now);

// Moves on past tracks that have ended by `now`, carrying the time over. True when the track changed.
bool advanceDemoPlayer(DemoPlayer& player, Date now);

// Carries out one request at `now`. True when anything the snapshot shows changed; a command
// that does not apply (volume of a device without volume control, a queue position outside
// Up Next) changes nothing.
bool applyDemoCommand(DemoPlayer& player, const OrvelWidgetCommandRequest& request, Date now);

// The playlist position of the Up Next item at `position`.
std::size_t demoQueueTrackIndex(const DemoPlayer& player, std::size_t position);

// Artworks of the playlist, by track index; the snapshot carries what is there.
struct DemoArtworks {
    std::vector<std::optional<Bytes>> covers;
    std::vector<std::optional<Bytes>> thumbnails;
};

PlaybackSnapshot demoSnapshot(const DemoPlayer& player, const DemoArtworks& artworks, Date now);

}  // namespace orvel::app
