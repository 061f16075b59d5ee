#include "shared/json_playback_records.h"

namespace orvel {

using json::readField;
using json::readURLField;
using json::writeField;
using json::writeURLField;

bool decodeValue(json::JsonValue value, PlaybackSnapshot::Device& device) {
    if (json::kindOf(value) != json::JsonKind::object) return false;
    return readField(value, "id", device.id) && readField(value, "name", device.name) &&
           readField(value, "type", device.type) && readField(value, "supportsVolume", device.supportsVolume) &&
           readField(value, "volumePercent", device.volumePercent);
}

bool decodeValue(json::JsonValue value, PlaybackSnapshot::QueueItem& item) {
    if (json::kindOf(value) != json::JsonKind::object) return false;
    return readField(value, "id", item.id) && readField(value, "title", item.title) &&
           readField(value, "subtitle", item.subtitle) && readURLField(value, "artworkURL", item.artworkURL) &&
           readURLField(value, "thumbnailURL", item.thumbnailURL) &&
           readField(value, "thumbnailData", item.thumbnailData);
}

void encodeValue(json::JsonWriter& writer, const PlaybackSnapshot::Device& device) {
    json::beginObject(writer);
    writeField(writer, "id", device.id);
    writeField(writer, "name", device.name);
    writeField(writer, "type", device.type);
    writeField(writer, "supportsVolume", device.supportsVolume);
    writeField(writer, "volumePercent", device.volumePercent);
    json::endObject(writer);
}

void encodeValue(json::JsonWriter& writer, const PlaybackSnapshot::QueueItem& item) {
    json::beginObject(writer);
    writeField(writer, "id", item.id);
    writeField(writer, "title", item.title);
    writeField(writer, "subtitle", item.subtitle);
    writeURLField(writer, "artworkURL", item.artworkURL);
    writeURLField(writer, "thumbnailURL", item.thumbnailURL);
    writeField(writer, "thumbnailData", item.thumbnailData);
    json::endObject(writer);
}

}  // namespace orvel
