/*
 * Converts a timeline entry to JSON and back. One table pairs JSON keys with entry members, and
 * the document encoder, the nested writer and the decoder share it, so the written and the read
 * form stay in step.
 */
#include "widget/now_playing_entry.h"

#include "platform/system/base64.h"
#include "shared/json_playback_records.h"

namespace orvel {

namespace {

using json::field;

// An entry member without a row here is neither written nor read back, and the compiler does not
// notice. Renaming a key makes JSON written earlier lose that value.
constexpr std::tuple entryFields{
    field("date", &OrvelNowPlayingEntry::date),
    field("title", &OrvelNowPlayingEntry::title),
    field("artist", &OrvelNowPlayingEntry::artist),
    field("album", &OrvelNowPlayingEntry::album),
    field("playlistName", &OrvelNowPlayingEntry::playlistName),
    field("artworkData", &OrvelNowPlayingEntry::artworkData),
    field("state", &OrvelNowPlayingEntry::state),
    field("playbackUpdatedAt", &OrvelNowPlayingEntry::playbackUpdatedAt),
    field("progressMs", &OrvelNowPlayingEntry::progressMs),
    field("durationMs", &OrvelNowPlayingEntry::durationMs),
    field("isSaved", &OrvelNowPlayingEntry::isSaved),
    field("device", &OrvelNowPlayingEntry::device),
    field("upNext", &OrvelNowPlayingEntry::upNext),
    field("appearance", &OrvelNowPlayingEntry::appearance),
    field("clickAction", &OrvelNowPlayingEntry::clickAction),
    field("isHostActive", &OrvelNowPlayingEntry::isHostActive),
};

}  // namespace

std::optional<Bytes> encodeNowPlayingEntry(const OrvelNowPlayingEntry& entry) {
    std::size_t artworkSize = entry.artworkData ? entry.artworkData->size() : 0;
    // The size estimate covers the Base64 artwork, 1024 for the rest and 512 per queue item: 300
    // artwork bytes and two items give 1024 + 400 + 1024 = 2448.
    return json::encodeRecordDocument(entry, entryFields,
                                      1024 + base64EncodedLength(artworkSize) + entry.upNext.size() * 512);
}

void writeNowPlayingEntry(json::JsonWriter& writer, const OrvelNowPlayingEntry& entry) {
    json::encodeRecord(writer, entry, entryFields);
}

std::optional<OrvelNowPlayingEntry> decodeNowPlayingEntry(std::span<const std::uint8_t> text) {
    return json::decodeRecordDocument<OrvelNowPlayingEntry>(text, entryFields);
}

}  // namespace orvel
