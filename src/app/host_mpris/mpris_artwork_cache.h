#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/bytes.h"
#include "platform/system/raw_value.h"

// Artwork the bridge has fetched and scaled, by URL, so that a track's art is fetched once.
// A URL that gave nothing usable is kept too (as an entry without bytes), so it is not fetched
// again at every change of the player's properties.
namespace orvel::app::mpris {

enum class ArtworkKind { cover, thumbnail };
enum class ArtworkScheme { file, http, data, unsupported };

// What the artwork child can fetch: the bridge starts none for other URLs.
ArtworkScheme artworkScheme(std::string_view url);

inline constexpr int coverMaximumSide = 640;
inline constexpr int thumbnailMaximumSide = 96;
inline constexpr std::size_t coverCacheEntries = 4;
inline constexpr std::size_t thumbnailCacheEntries = 32;

// The URL itself, or for a long one (an inline data: URL) "sha256:" and its digest.
std::string artworkKey(std::string_view url);

struct ArtworkCacheEntry {
    std::string url;  // its key
    ArtworkKind kind = ArtworkKind::cover;
    std::optional<platform::Bytes> bytes;
    friend bool operator==(const ArtworkCacheEntry&, const ArtworkCacheEntry&) = default;
};

struct ArtworkCache {
    std::deque<ArtworkCacheEntry> entries;  // most recently used first
    friend bool operator==(const ArtworkCache&, const ArtworkCache&) = default;
};

const ArtworkCacheEntry* findArtwork(const ArtworkCache& cache, std::string_view url, ArtworkKind kind);
// Stores (or replaces) an entry at the front (its url made a key), dropping the least recently used of its kind beyond
// the kind's limit.
void storeArtwork(ArtworkCache& cache, ArtworkCacheEntry entry);
// Moves an entry to the front, so that the art on screen is the last to go.
void touchArtwork(ArtworkCache& cache, std::string_view url, ArtworkKind kind);

}  // namespace orvel::app::mpris

template <>
struct orvel::platform::RawValues<orvel::app::mpris::ArtworkKind> {
    static constexpr std::array cases{orvel::app::mpris::ArtworkKind::cover, orvel::app::mpris::ArtworkKind::thumbnail};
    static constexpr std::array<std::string_view, 2> names{"cover", "thumbnail"};
};
