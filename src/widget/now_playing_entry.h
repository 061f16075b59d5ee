#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system/json_writer.h"
#include "shared/playback_snapshot.h"
#include "shared/widget_settings.h"

namespace orvel {

// The timeline entry every view reads.
struct OrvelNowPlayingEntry {
    Date date;
    std::string title;
    std::string artist;
    std::string album;
    std::optional<std::string> playlistName;
    std::optional<Bytes> artworkData;
    PlaybackSnapshot::State state = PlaybackSnapshot::State::unavailable;
    Date playbackUpdatedAt;
    std::optional<std::int64_t> progressMs;
    std::optional<std::int64_t> durationMs;
    std::optional<bool> isSaved;
    std::optional<PlaybackSnapshot::Device> device;
    std::vector<PlaybackSnapshot::QueueItem> upNext;
    OrvelWidgetAppearance appearance = OrvelWidgetAppearance::artworkFirst;
    OrvelWidgetClickAction clickAction = OrvelWidgetClickAction::openOrvel;
    bool isHostActive = false;

    friend bool operator==(const OrvelNowPlayingEntry&, const OrvelNowPlayingEntry&) = default;
};

// The entry's JSON, written like the snapshot (dates since 2001, bytes Base64, raw strings,
// absent optionals omitted), for the command line and for tests.
std::optional<Bytes> encodeNowPlayingEntry(const OrvelNowPlayingEntry& entry);
// The entry as one value of a larger document.
void writeNowPlayingEntry(json::JsonWriter& writer, const OrvelNowPlayingEntry& entry);
std::optional<OrvelNowPlayingEntry> decodeNowPlayingEntry(std::span<const std::uint8_t> json);

}  // namespace orvel
