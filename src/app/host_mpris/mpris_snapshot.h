#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_mpris/mpris_artwork_cache.h"
#include "app/host_mpris/mpris_player.h"
#include "shared/playback_snapshot.h"

// The players the bridge follows, which of them is active, and the snapshot that shows it.
namespace orvel::app::mpris {

inline constexpr std::string_view deviceType = "Computer";
inline constexpr std::string_view noPlayerTitle = "No music player is running";
inline constexpr std::string_view noPlayerArtist = "Start a player such as mpv, Rhythmbox or your browser";

struct Players {
    std::vector<Player> players;  // in the order they appeared
    // The player nextDevice chose; it stays active until another one starts playing.
    std::optional<std::string> chosenBusName;
    std::uint64_t clock = 0;  // counts activity moments
    friend bool operator==(const Players&, const Players&) = default;
};

Player* findPlayer(Players& players, std::string_view busName);
const Player* findPlayer(const Players& players, std::string_view busName);
Player& addPlayer(Players& players, std::string busName);
void removePlayer(Players& players, std::string_view busName);

// Records the moments of a playback status change (call after applying the new status).
void notePlaybackStatus(Players& players, Player& player, const std::optional<std::string>& previousStatus);

// The chosen player; else, of those playing, the one that started playing last; else the one
// that played last; else the first one found. Nothing without players.
const Player* activePlayer(const Players& players);

// The player after the active one, in bus-name order, wrapping; nothing with fewer than two.
const Player* playerAfterActive(const Players& players);

PlaybackSnapshot::State snapshotState(const std::optional<std::string>& playbackStatus);
std::optional<PlaybackSnapshot::RepeatMode> repeatMode(const std::optional<std::string>& loopStatus);
PlaybackSnapshot::Device snapshotDevice(const Player& player);

// The tracks after the current one in the player's TrackList.
std::vector<Track> upcomingTracks(const Player& player);

// The snapshot of the active player at `now`, with the artwork the cache holds.
PlaybackSnapshot snapshotOf(const Players& players, const ArtworkCache& artworks, platform::Date now);

// Whether the widget would show something else: every field but the moment, and the position
// only when it is off what the earlier one predicts by more than a second.
bool showsDifferently(const PlaybackSnapshot& earlier, const PlaybackSnapshot& later);

}  // namespace orvel::app::mpris
