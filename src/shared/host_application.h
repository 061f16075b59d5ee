#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/system/date.h"
#include "shared/command_queue.h"
#include "shared/playback_snapshot.h"
#include "shared/widget_settings.h"

// The host application's side of the shared storage, for host applications written in C++, our
// demo host and tests. Unlike the widget's own operations these report whether they succeeded.
// They use the same suite as the widget (the shared suite, or the widget's fallback suite when
// the shared one cannot be opened), so both sides always meet.
namespace orvel::host {

// The app-group container, created (mode 0700) when it is missing: the widget never creates it.
std::optional<std::filesystem::path> createSharedContainer();

// Both copies: "playback-snapshot.json" in the container (created if needed), then the defaults
// value. True when both were written.
bool writePlaybackSnapshot(const PlaybackSnapshot& snapshot);

// The date value "orvel.hostHeartbeat" and the text file "host-heartbeat.txt" (seconds since
// 1970), both for `moment`. True when both were written.
bool writeHeartbeat(platform::Date moment);
bool writeHeartbeat();  // now

bool writeWidgetAppearance(OrvelWidgetAppearance appearance);
bool writeWidgetClickAction(OrvelWidgetClickAction clickAction);

// Takes the whole pending list and leaves an empty one, in one immediate transaction, so that
// no request is taken twice and none enqueued meanwhile is lost. Oldest first. Nothing when the
// transaction could not be completed (the list is then untouched; try again). A stored value that
// does not decode is left as it is and gives an empty list: the widget's next enqueue replaces it.
std::optional<std::vector<OrvelWidgetCommandRequest>> takePendingCommands();

// Hands the pending list to `carryOut` inside the transaction and writes back the requests after
// the first n, where n is what `carryOut` returns. The suite stays locked for writing meanwhile
// and a widget waits at most 10 s for it, so carry out nothing slow here: prefer
// takePendingCommands. Returns n, or nothing when the transaction failed (nothing changed).
std::optional<std::size_t> processPendingCommands(
    const std::function<std::size_t(std::span<const OrvelWidgetCommandRequest>)>& carryOut);

}  // namespace orvel::host
