/*
 * Describes devices and queue items to the generic JSON record code: one constexpr tuple per type
 * pairs each JSON key with a struct member. Decoding and encoding pass the same tuple, so a
 * renamed key changes in both directions at once.
 */
#include "shared/json_playback_records.h"

namespace orvel {
namespace {

using Device = PlaybackSnapshot::Device;
using QueueItem = PlaybackSnapshot::QueueItem;
using json::field;
using json::urlField;

constexpr std::tuple deviceFields{
    field("id", &Device::id),
    field("name", &Device::name),
    field("type", &Device::type),
    field("supportsVolume", &Device::supportsVolume),
    field("volumePercent", &Device::volumePercent),
};

// A new member of QueueItem stays out of the JSON until it is listed here; one that holds a URL
// belongs in urlField, like the two below.
constexpr std::tuple queueItemFields{
    field("id", &QueueItem::id),
    field("title", &QueueItem::title),
    field("subtitle", &QueueItem::subtitle),
    urlField("artworkURL", &QueueItem::artworkURL),
    urlField("thumbnailURL", &QueueItem::thumbnailURL),
    field("thumbnailData", &QueueItem::thumbnailData),
};

}  // namespace

bool decodeValue(json::JsonValue value, Device& device) { return json::decodeRecord(value, device, deviceFields); }

bool decodeValue(json::JsonValue value, QueueItem& item) { return json::decodeRecord(value, item, queueItemFields); }

void encodeValue(json::JsonWriter& writer, const Device& device) { json::encodeRecord(writer, device, deviceFields); }

void encodeValue(json::JsonWriter& writer, const QueueItem& item) { json::encodeRecord(writer, item, queueItemFields); }

}  // namespace orvel
