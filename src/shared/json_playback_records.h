#pragma once
#include "shared/json_fields.h"
#include "shared/playback_snapshot.h"

// The JSON form of the snapshot's sub-records, shared by every document that carries them
// (the snapshot itself and the timeline entry).
namespace orvel {

bool decodeValue(json::JsonValue value, PlaybackSnapshot::Device& device);
bool decodeValue(json::JsonValue value, PlaybackSnapshot::QueueItem& item);
void encodeValue(json::JsonWriter& writer, const PlaybackSnapshot::Device& device);
void encodeValue(json::JsonWriter& writer, const PlaybackSnapshot::QueueItem& item);

}  // namespace orvel
