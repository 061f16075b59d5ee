/*
 * Defines the record of what is playing, with its nested device and queue items, and the pair of
 * functions that turn it into JSON bytes and back. Members that may be missing are optionals, so
 * an absent value stays distinct from an empty string, a zero or false. The RawValues tables after
 * the namespace give the enumerators their text.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/bytes.h"
#include "platform/system/date.h"
#include "platform/system/raw_value.h"

namespace orvel {

using platform::Bytes;
using platform::Date;

// The host application's description of playback, exchanged as JSON through shared storage.
struct PlaybackSnapshot {
    enum class State { playing, paused, idle, unavailable };
    enum class RepeatMode { off, context, track };

    struct Device {
        std::optional<std::string> id;
        std::string name;
        std::string type;
        bool supportsVolume = false;
        std::optional<std::int64_t> volumePercent;
        friend bool operator==(const Device&, const Device&) = default;
    };

    struct QueueItem {
        std::string id;
        std::string title;
        std::string subtitle;
        std::optional<std::string> artworkURL;
        std::optional<std::string> thumbnailURL;
        std::optional<Bytes> thumbnailData;
        friend bool operator==(const QueueItem&, const QueueItem&) = default;
    };

    Date updatedAt;
    // A snapshot that nobody has filled in reads as unavailable, not as idle or paused.
    State state = State::unavailable;
    std::string title;
    std::string artist;
    std::string album;
    std::optional<std::string> playlistName;
    std::optional<std::string> artworkURL;
    std::optional<std::string> artworkCacheKey;
    std::optional<Bytes> artworkData;
    std::optional<std::int64_t> progressMs;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> itemURI;
    std::optional<bool> isSaved;
    std::optional<Device> device;
    // Not an optional: no queue and an empty queue are the same state here.
    std::vector<QueueItem> upNext;
    std::optional<bool> shuffle;
    std::optional<RepeatMode> repeatMode;

    // Compares each member, updatedAt and the artwork bytes included, so two snapshots that differ
    // only in their time are unequal.
    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

// Strict decoding of the host's JSON: nothing on any failure, never a partial record.
std::optional<PlaybackSnapshot> decodePlaybackSnapshot(std::span<const std::uint8_t> json);
// Compact JSON, keys in declaration order, absent optionals omitted. Nothing when a value
// cannot be represented (a non-finite date).
std::optional<Bytes> encodePlaybackSnapshot(const PlaybackSnapshot& snapshot);

}  // namespace orvel

template <>
struct orvel::platform::RawValues<orvel::PlaybackSnapshot::State> {
    using State = orvel::PlaybackSnapshot::State;
    // Position pairs the two arrays: cases[2] is State::idle and names[2] is "idle". A new
    // enumerator needs an entry at the same place in both, and the size of names raised.
    static constexpr std::array cases{State::playing, State::paused, State::idle, State::unavailable};
    static constexpr std::array<std::string_view, 4> names{"playing", "paused", "idle", "unavailable"};
};

template <>
struct orvel::platform::RawValues<orvel::PlaybackSnapshot::RepeatMode> {
    using RepeatMode = orvel::PlaybackSnapshot::RepeatMode;
    static constexpr std::array cases{RepeatMode::off, RepeatMode::context, RepeatMode::track};
    static constexpr std::array<std::string_view, 3> names{"off", "context", "track"};
};
