#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/host_mpris/mpris_snapshot.h"
#include "shared/command_queue.h"
#include "shared/playback_snapshot.h"

// What a widget command asks of the players.
namespace orvel::app::mpris {

enum class PlayerActionKind {
    callMethod,    // a method of the Player interface without arguments
    setVolume,     // the Player's Volume property
    goToTrack,     // the TrackList's GoTo
    switchPlayer,  // make another player the active one
    drop,          // nothing to do; `reason` says why
};

struct PlayerAction {
    PlayerActionKind kind = PlayerActionKind::drop;
    std::string busName;   // the player it is for
    std::string argument;  // the method, the track id or the player switched to
    double volume = 0;
    std::string reason;
    friend bool operator==(const PlayerAction&, const PlayerAction&) = default;
};

inline constexpr double volumeStep = 0.1;

// The action for `request` on the active player. `shownUpNext` is the Up Next of the snapshot
// last written, which a skipToQueueItem position counts in. A mute remembers the volume it
// replaces in the player, so that the next mute can bring it back.
PlayerAction planCommand(Players& players, const OrvelWidgetCommandRequest& request,
                         const std::vector<PlaybackSnapshot::QueueItem>& shownUpNext);

}  // namespace orvel::app::mpris
