#include "shared/playback_snapshot.h"

#include "platform/system/base64.h"
#include "shared/json_playback_records.h"

namespace orvel {

using json::readField;
using json::readURLField;
using json::writeField;
using json::writeURLField;

std::optional<PlaybackSnapshot> decodePlaybackSnapshot(std::span<const std::uint8_t> text) {
    std::optional<json::JsonDocument> document = json::parseJson(text);
    if (!document) return std::nullopt;
    json::JsonValue root = json::rootOf(*document);
    if (json::kindOf(root) != json::JsonKind::object) return std::nullopt;

    PlaybackSnapshot snapshot;
    bool decoded = readField(root, "updatedAt", snapshot.updatedAt) && readField(root, "state", snapshot.state) &&
                   readField(root, "title", snapshot.title) && readField(root, "artist", snapshot.artist) &&
                   readField(root, "album", snapshot.album) && readField(root, "playlistName", snapshot.playlistName) &&
                   readURLField(root, "artworkURL", snapshot.artworkURL) &&
                   readField(root, "artworkCacheKey", snapshot.artworkCacheKey) &&
                   readField(root, "artworkData", snapshot.artworkData) &&
                   readField(root, "progressMs", snapshot.progressMs) &&
                   readField(root, "durationMs", snapshot.durationMs) && readField(root, "itemURI", snapshot.itemURI) &&
                   readField(root, "isSaved", snapshot.isSaved) && readField(root, "device", snapshot.device) &&
                   readField(root, "upNext", snapshot.upNext) && readField(root, "shuffle", snapshot.shuffle) &&
                   readField(root, "repeatMode", snapshot.repeatMode);
    if (!decoded) return std::nullopt;
    return snapshot;
}

std::optional<Bytes> encodePlaybackSnapshot(const PlaybackSnapshot& snapshot) {
    json::JsonWriter writer;
    // The artwork dominates the size; reserving for it saves the copies of a growing buffer.
    std::size_t artworkSize = snapshot.artworkData ? snapshot.artworkData->size() : 0;
    writer.text.reserve(1024 + base64EncodedLength(artworkSize) + snapshot.upNext.size() * 512);
    json::beginObject(writer);
    writeField(writer, "updatedAt", snapshot.updatedAt);
    writeField(writer, "state", snapshot.state);
    writeField(writer, "title", snapshot.title);
    writeField(writer, "artist", snapshot.artist);
    writeField(writer, "album", snapshot.album);
    writeField(writer, "playlistName", snapshot.playlistName);
    writeURLField(writer, "artworkURL", snapshot.artworkURL);
    writeField(writer, "artworkCacheKey", snapshot.artworkCacheKey);
    writeField(writer, "artworkData", snapshot.artworkData);
    writeField(writer, "progressMs", snapshot.progressMs);
    writeField(writer, "durationMs", snapshot.durationMs);
    writeField(writer, "itemURI", snapshot.itemURI);
    writeField(writer, "isSaved", snapshot.isSaved);
    writeField(writer, "device", snapshot.device);
    writeField(writer, "upNext", snapshot.upNext);
    writeField(writer, "shuffle", snapshot.shuffle);
    writeField(writer, "repeatMode", snapshot.repeatMode);
    json::endObject(writer);
    return json::finishJson(std::move(writer));
}

}  // namespace orvel
