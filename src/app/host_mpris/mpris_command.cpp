/*
 * Turns a widget request into a description of one player action, without calling the bus itself.
 * The checks run from general to specific: the command, then whether a player is active, then what
 * that player allows. A refusal comes back as a drop action with its reason. Planning is not free
 * of side effects: a mute changes the volume remembered in the player, so planning the same
 * request twice can give different actions.
 */
#include "app/host_mpris/mpris_command.h"

#include <algorithm>
#include <cmath>

namespace orvel::app::mpris {
namespace {

PlayerAction dropped(std::string reason) {
    PlayerAction action;
    action.reason = std::move(reason);
    return action;
}

PlayerAction method(const Player& player, std::string name) {
    return PlayerAction{PlayerActionKind::callMethod, player.busName, std::move(name), 0, {}};
}

// A volume of 0.95 raised by volumeStep is clamped from 1.05 to 1, and 0.05 lowered by it ends at
// 0.
PlayerAction volumeAction(const Player& player, double volume) {
    // Rounded to whole percent, so that ten steps from 0 land on 1 exactly.
    double rounded = std::round(std::clamp(volume, 0.0, 1.0) * 100) / 100;
    return PlayerAction{PlayerActionKind::setVolume, player.busName, {}, rounded, {}};
}

}  // namespace

PlayerAction planCommand(Players& players, const OrvelWidgetCommandRequest& request,
                         const std::vector<PlaybackSnapshot::QueueItem>& shownUpNext) {
    using Command = OrvelWidgetPlaybackCommand;
    const Player* active = activePlayer(players);
    if (request.command == Command::toggleSaved) return dropped("players have no library to save to");
    if (!active) return dropped("no player is running");
    // Switching comes before the canControl check, so the user can still leave a player that
    // refuses control.
    if (request.command == Command::nextDevice) {
        const Player* next = playerAfterActive(players);
        if (!next) return dropped("no other player is running");
        return PlayerAction{PlayerActionKind::switchPlayer, active->busName, next->busName, 0, {}};
    }
    if (active->canControl == false) return dropped("the player cannot be controlled");
    // The lookup cannot fail, because the active player came from this same list; it is repeated
    // to get a reference that mute may write through.
    Player& player = *findPlayer(players, active->busName);
    switch (request.command) {
        case Command::previous:
            // An unknown capability refuses here and for next, whereas togglePlayback refuses only
            // on an explicit false.
            if (player.canGoPrevious != true) return dropped("the player cannot go to the previous track");
            return method(player, "Previous");
        case Command::next:
            if (player.canGoNext != true) return dropped("the player cannot go to the next track");
            return method(player, "Next");
        case Command::togglePlayback: {
            const bool playing = player.playbackStatus == "Playing";
            if (playing ? player.canPause == false : player.canPlay == false) return dropped("the player cannot do that now");
            return method(player, "PlayPause");
        }
        case Command::volumeUp:
        case Command::volumeDown:
        case Command::mute: {
            if (!player.volumeWritable || !player.volume) return dropped("the player has no volume to set");
            if (request.command == Command::volumeUp) return volumeAction(player, *player.volume + volumeStep);
            if (request.command == Command::volumeDown) return volumeAction(player, *player.volume - volumeStep);
            // With the volume at 0.6, the first mute stores 0.6 and asks for 0; once 0 is
            // reported, the next takes 0.6 out again and asks for that.
            if (*player.volume > 0) {
                player.volumeBeforeMute = player.volume;
                return volumeAction(player, 0);
            }
            if (!player.volumeBeforeMute) return dropped("the player is already silent");
            double restored = *player.volumeBeforeMute;
            player.volumeBeforeMute.reset();
            return volumeAction(player, restored);
        }
        case Command::skipToQueueItem: {
            if (!player.offersTrackList) return dropped("the player has no track list");
            // The sign is checked before the cast, since a negative position would turn into a
            // huge unsigned one.
            if (!request.argument || *request.argument < 0 ||
                static_cast<std::uint64_t>(*request.argument) >= shownUpNext.size()) {
                return dropped("no Up Next item at that position");
            }
            const std::string& trackId = shownUpNext[static_cast<std::size_t>(*request.argument)].id;
            return PlayerAction{PlayerActionKind::goToTrack, player.busName, trackId, 0, {}};
        }
        case Command::toggleSaved:
        case Command::nextDevice: break;
    }
    return dropped("unknown command");
}

}  // namespace orvel::app::mpris
