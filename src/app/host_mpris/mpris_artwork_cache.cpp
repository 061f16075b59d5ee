/*
 * Keeps covers and thumbnails in one list, ordered by use, and finds them by a linear search over
 * kind and key. Storing and touching move an entry to the front, while finding leaves the order
 * alone, so a caller that wants a hit to last must touch it too. Long URLs are replaced by a
 * digest on every path, which makes lookups agree with what was stored.
 */
#include "app/host_mpris/mpris_artwork_cache.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace orvel::app::mpris {
namespace {

// Limits are per kind, so a run of thumbnails cannot push out the covers.
std::size_t limitOf(ArtworkKind kind) { return kind == ArtworkKind::cover ? coverCacheEntries : thumbnailCacheEntries; }

constexpr std::size_t longestKeyURL = 1024;

// The size is checked first because a view need not end in a null character.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

ArtworkScheme artworkScheme(std::string_view url) {
    if (startsWithIgnoringCase(url, "file://")) return ArtworkScheme::file;
    if (startsWithIgnoringCase(url, "http://") || startsWithIgnoringCase(url, "https://")) return ArtworkScheme::http;
    if (startsWithIgnoringCase(url, "data:")) return ArtworkScheme::data;
    return ArtworkScheme::unsupported;
}

std::string artworkKey(std::string_view url) {
    if (url.size() <= longestKeyURL) return std::string(url);
    std::unique_ptr<char, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(url.data()), url.size()), g_free);
    return std::string("sha256:") + digest.get();
}

// The pointer leads into the cache and holds only until the next store or touch. A digest key is
// far shorter than the limit, so the call repeats itself once at most.
const ArtworkCacheEntry* findArtwork(const ArtworkCache& cache, std::string_view url, ArtworkKind kind) {
    if (url.size() > longestKeyURL) return findArtwork(cache, artworkKey(url), kind);
    for (const ArtworkCacheEntry& entry : cache.entries) {
        if (entry.kind == kind && entry.url == url) return &entry;
    }
    return nullptr;
}

void storeArtwork(ArtworkCache& cache, ArtworkCacheEntry entry) {
    entry.url = artworkKey(entry.url);
    std::erase_if(cache.entries, [&](const ArtworkCacheEntry& held) { return held.kind == entry.kind && held.url == entry.url; });
    ArtworkKind kind = entry.kind;
    cache.entries.push_front(std::move(entry));
    std::size_t seen = 0;
    // The count rises only for entries of the same kind, from the front: with five covers the
    // fifth makes it 5 > 4 and goes.
    std::erase_if(cache.entries, [&](const ArtworkCacheEntry& held) { return held.kind == kind && ++seen > limitOf(kind); });
}

void touchArtwork(ArtworkCache& cache, std::string_view url, ArtworkKind kind) {
    if (url.size() > longestKeyURL) return touchArtwork(cache, artworkKey(url), kind);
    auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                              [&](const ArtworkCacheEntry& held) { return held.kind == kind && held.url == url; });
    if (found == cache.entries.end() || found == cache.entries.begin()) return;
    // Moved out before the erase, which would destroy it and invalidate the iterator.
    ArtworkCacheEntry entry = std::move(*found);
    cache.entries.erase(found);
    cache.entries.push_front(std::move(entry));
}

}  // namespace orvel::app::mpris
