// Any input: the decoders never crash. A document that decodes must encode, and the encoded text
// must decode to an equal record (the snapshot, and the timeline entry that shares its parts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "shared/playback_snapshot.h"
#include "widget/now_playing_entry.h"

namespace {

template <typename Record, typename Decode, typename Encode>
void checkRoundTrip(std::span<const std::uint8_t> input, Decode decode, Encode encode, const char* name) {
    std::optional<Record> decoded = decode(input);
    if (!decoded) return;
    std::optional<orvel::Bytes> encoded = encode(*decoded);
    if (!encoded) {
        std::fprintf(stderr, "%s: a decoded record did not encode\n", name);
        std::abort();
    }
    std::optional<Record> again = decode(*encoded);
    if (!again || !(*again == *decoded)) {
        std::fprintf(stderr, "%s: the encoded text did not decode to an equal record\n", name);
        std::abort();
    }
    std::optional<orvel::Bytes> encodedAgain = encode(*again);
    if (!encodedAgain || *encodedAgain != *encoded) {
        std::fprintf(stderr, "%s: encoding is not stable\n", name);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    checkRoundTrip<orvel::PlaybackSnapshot>(input, orvel::decodePlaybackSnapshot, orvel::encodePlaybackSnapshot,
                                            "snapshot");
    checkRoundTrip<orvel::OrvelNowPlayingEntry>(input, orvel::decodeNowPlayingEntry, orvel::encodeNowPlayingEntry,
                                                "entry");
    return 0;
}
