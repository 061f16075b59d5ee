#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "shared/command_queue.h"
#include "shared/playback_snapshot.h"

// The host application's side of shared storage: it owns the container and writes what the
// widget reads, and it takes the widget's pending commands.
namespace orvel::app {

// The app-group container, created (0700) when it is missing; nothing when it cannot be.
std::optional<std::filesystem::path> ensureHostContainer();

// Both copies: the container file (replaced atomically) and the defaults value. False when
// either could not be written.
bool writeHostSnapshot(const PlaybackSnapshot& snapshot);

// The defaults date and the container file's seconds since 1970.
bool writeHostHeartbeatAt(Date moment);

// Takes every pending request, oldest first, in one immediate transaction that also empties
// the list, so that a request the widget appends meanwhile is neither lost nor taken twice.
// A stored list that does not decode is dropped (and nothing is returned).
std::vector<OrvelWidgetCommandRequest> takePendingCommands();

}  // namespace orvel::app
