#include "app/host_mpris/mpris_artwork_cache.h"

#include <algorithm>

namespace orvel::app::mpris {
namespace {

std::size_t limitOf(ArtworkKind kind) { return kind == ArtworkKind::cover ? coverCacheEntries : thumbnailCacheEntries; }

}  // namespace

const ArtworkCacheEntry* findArtwork(const ArtworkCache& cache, std::string_view url, ArtworkKind kind) {
    for (const ArtworkCacheEntry& entry : cache.entries) {
        if (entry.kind == kind && entry.url == url) return &entry;
    }
    return nullptr;
}

void storeArtwork(ArtworkCache& cache, ArtworkCacheEntry entry) {
    std::erase_if(cache.entries, [&](const ArtworkCacheEntry& held) { return held.kind == entry.kind && held.url == entry.url; });
    ArtworkKind kind = entry.kind;
    cache.entries.push_front(std::move(entry));
    std::size_t seen = 0;
    std::erase_if(cache.entries, [&](const ArtworkCacheEntry& held) { return held.kind == kind && ++seen > limitOf(kind); });
}

void touchArtwork(ArtworkCache& cache, std::string_view url, ArtworkKind kind) {
    auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                              [&](const ArtworkCacheEntry& held) { return held.kind == kind && held.url == url; });
    if (found == cache.entries.end() || found == cache.entries.begin()) return;
    ArtworkCacheEntry entry = std::move(*found);
    cache.entries.erase(found);
    cache.entries.push_front(std::move(entry));
}

}  // namespace orvel::app::mpris
