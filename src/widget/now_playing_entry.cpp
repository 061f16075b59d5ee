#include "widget/now_playing_entry.h"

#include "platform/system/base64.h"
#include "shared/json_playback_records.h"

namespace orvel {

using json::readField;
using json::writeField;

std::optional<Bytes> encodeNowPlayingEntry(const OrvelNowPlayingEntry& entry) {
    json::JsonWriter writer;
    std::size_t artworkSize = entry.artworkData ? entry.artworkData->size() : 0;
    writer.text.reserve(1024 + base64EncodedLength(artworkSize) + entry.upNext.size() * 512);
    writeNowPlayingEntry(writer, entry);
    return json::finishJson(std::move(writer));
}

void writeNowPlayingEntry(json::JsonWriter& writer, const OrvelNowPlayingEntry& entry) {
    json::beginObject(writer);
    writeField(writer, "date", entry.date);
    writeField(writer, "title", entry.title);
    writeField(writer, "artist", entry.artist);
    writeField(writer, "album", entry.album);
    writeField(writer, "playlistName", entry.playlistName);
    writeField(writer, "artworkData", entry.artworkData);
    writeField(writer, "state", entry.state);
    writeField(writer, "playbackUpdatedAt", entry.playbackUpdatedAt);
    writeField(writer, "progressMs", entry.progressMs);
    writeField(writer, "durationMs", entry.durationMs);
    writeField(writer, "isSaved", entry.isSaved);
    writeField(writer, "device", entry.device);
    writeField(writer, "upNext", entry.upNext);
    writeField(writer, "appearance", entry.appearance);
    writeField(writer, "clickAction", entry.clickAction);
    writeField(writer, "isHostActive", entry.isHostActive);
    json::endObject(writer);
}

std::optional<OrvelNowPlayingEntry> decodeNowPlayingEntry(std::span<const std::uint8_t> text) {
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return std::nullopt;
    json::JsonValue root = json::rootOf(*document);
    if (json::kindOf(root) != json::JsonKind::object) return std::nullopt;

    OrvelNowPlayingEntry entry;
    bool decoded = readField(root, "date", entry.date) && readField(root, "title", entry.title) &&
                   readField(root, "artist", entry.artist) && readField(root, "album", entry.album) &&
                   readField(root, "playlistName", entry.playlistName) &&
                   readField(root, "artworkData", entry.artworkData) && readField(root, "state", entry.state) &&
                   readField(root, "playbackUpdatedAt", entry.playbackUpdatedAt) &&
                   readField(root, "progressMs", entry.progressMs) && readField(root, "durationMs", entry.durationMs) &&
                   readField(root, "isSaved", entry.isSaved) && readField(root, "device", entry.device) &&
                   readField(root, "upNext", entry.upNext) && readField(root, "appearance", entry.appearance) &&
                   readField(root, "clickAction", entry.clickAction) &&
                   readField(root, "isHostActive", entry.isHostActive);
    if (!decoded) return std::nullopt;
    return entry;
}

}  // namespace orvel
