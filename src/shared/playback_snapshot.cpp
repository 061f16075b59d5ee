/*
 * Turns a whole PlaybackSnapshot into JSON bytes and back, with one field table serving both
 * directions. The device and upNext members are records of their own, whose decodeValue and
 * encodeValue overloads come from json_playback_records.h.
 */
#include "shared/playback_snapshot.h"

#include "platform/system/base64.h"
#include "shared/json_playback_records.h"

namespace orvel {

namespace {

using json::field;
using json::urlField;

// Same order as the members of PlaybackSnapshot, which the header promises for the keys of the
// output: a member moved or added there has to be moved or added here.
constexpr std::tuple snapshotFields{
    field("updatedAt", &PlaybackSnapshot::updatedAt),
    field("state", &PlaybackSnapshot::state),
    field("title", &PlaybackSnapshot::title),
    field("artist", &PlaybackSnapshot::artist),
    field("album", &PlaybackSnapshot::album),
    field("playlistName", &PlaybackSnapshot::playlistName),
    urlField("artworkURL", &PlaybackSnapshot::artworkURL),
    field("artworkCacheKey", &PlaybackSnapshot::artworkCacheKey),
    field("artworkData", &PlaybackSnapshot::artworkData),
    field("progressMs", &PlaybackSnapshot::progressMs),
    field("durationMs", &PlaybackSnapshot::durationMs),
    field("itemURI", &PlaybackSnapshot::itemURI),
    field("isSaved", &PlaybackSnapshot::isSaved),
    field("device", &PlaybackSnapshot::device),
    field("upNext", &PlaybackSnapshot::upNext),
    field("shuffle", &PlaybackSnapshot::shuffle),
    field("repeatMode", &PlaybackSnapshot::repeatMode),
};

}  // namespace

std::optional<PlaybackSnapshot> decodePlaybackSnapshot(std::span<const std::uint8_t> text) {
    return json::decodeRecordDocument<PlaybackSnapshot>(text, snapshotFields);
}

std::optional<Bytes> encodePlaybackSnapshot(const PlaybackSnapshot& snapshot) {
    // The artwork dominates the size; reserving for it saves the copies of a growing buffer.
    std::size_t artworkSize = snapshot.artworkData ? snapshot.artworkData->size() : 0;
    // The third argument is an estimate. Artwork of 30000 bytes takes 40000 Base64 characters, so
    // with three queue items it comes to 1024 + 40000 + 1536 = 42560.
    return json::encodeRecordDocument(snapshot, snapshotFields,
                                      1024 + base64EncodedLength(artworkSize) + snapshot.upNext.size() * 512);
}

}  // namespace orvel
