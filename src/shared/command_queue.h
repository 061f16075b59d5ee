/*
 * Defines the request a widget leaves for the host application, and the queue that carries it. A
 * request is added by the enqueue call, which stores the list as JSON bytes under one key; the
 * host side decodes the same bytes and removes what it has taken. Both sides depend on the key,
 * the cap and the raw command names declared here.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/defaults_suite.h"
#include "platform/system/bytes.h"
#include "platform/system/date.h"
#include "platform/system/raw_value.h"

namespace orvel {

enum class OrvelWidgetPlaybackCommand {
    previous, togglePlayback, next, mute, volumeDown, volumeUp, toggleSaved, nextDevice, skipToQueueItem
};

struct OrvelWidgetCommandRequest {
    std::string id;  // canonical upper-case UUID
    // Needed because decoding starts from a default request; the command is a required field, so a
    // decoded request never keeps this value.
    OrvelWidgetPlaybackCommand command = OrvelWidgetPlaybackCommand::togglePlayback;
    platform::Date createdAt;
    std::optional<std::int64_t> argument;
    friend bool operator==(const OrvelWidgetCommandRequest&, const OrvelWidgetCommandRequest&) = default;
};

inline constexpr std::string_view pendingCommandsDefaultsKey = "widget.pendingPlaybackCommands";
inline constexpr std::size_t pendingCommandsCap = 20;

// Nothing when the text is not JSON or when one element fails: a list is never returned in part.
std::optional<std::vector<OrvelWidgetCommandRequest>> decodePendingCommands(std::span<const std::uint8_t> json);
std::optional<platform::Bytes> encodePendingCommands(const std::vector<OrvelWidgetCommandRequest>& list);

std::vector<OrvelWidgetCommandRequest> loadPendingCommands(const platform::DefaultsSuite& suite);
void savePendingCommands(const std::vector<OrvelWidgetCommandRequest>& list, platform::DefaultsSuite& suite);
// Read, append, cap at 20 and write, as one transaction of the shared suite.
void enqueueWidgetCommand(OrvelWidgetPlaybackCommand command, std::optional<std::int64_t> argument = std::nullopt);

}  // namespace orvel

// Pairs enumerators with their stored names by position, so a new command goes into both arrays at
// the same index. JSON holds the name, so changing one makes requests already stored under the old
// name undecodable.
template <>
struct orvel::platform::RawValues<orvel::OrvelWidgetPlaybackCommand> {
    using C = orvel::OrvelWidgetPlaybackCommand;
    static constexpr std::array cases{C::previous, C::togglePlayback, C::next, C::mute, C::volumeDown,
                                      C::volumeUp, C::toggleSaved, C::nextDevice, C::skipToQueueItem};
    static constexpr std::array<std::string_view, 9> names{"previous", "togglePlayback", "next", "mute", "volumeDown",
                                                           "volumeUp", "toggleSaved", "nextDevice", "skipToQueueItem"};
};
