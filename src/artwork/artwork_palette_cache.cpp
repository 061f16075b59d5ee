#include "artwork/artwork_palette_cache.h"

#include <algorithm>
#include <utility>

namespace orvel {
namespace {

bool holdsBytes(const ArtworkPaletteCache::Slot& slot, std::span<const std::uint8_t> bytes) {
    return slot.bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), slot.bytes.begin());
}

// Created on first use by the language's thread-safe initialisation of function statics.
ArtworkPaletteCache& processArtworkPaletteCache() {
    static ArtworkPaletteCache cache;
    return cache;
}

}  // namespace

std::optional<ArtworkPalette> lookUpArtworkPalette(ArtworkPaletteCache& cache, std::span<const std::uint8_t> artworkData,
                                                   const ArtworkPaletteExtractor& extract) {
    if (artworkData.empty()) return std::nullopt;
    {
        std::lock_guard guard(cache.lock);
        if (cache.slot && holdsBytes(*cache.slot, artworkData)) return cache.slot->palette;
    }
    std::optional<ArtworkPalette> palette = extract(artworkData);
    // Copy before taking the lock and free the previous pair after releasing it, so that the
    // lock covers only the swap.
    std::optional<ArtworkPaletteCache::Slot> slot =
        ArtworkPaletteCache::Slot{platform::Bytes(artworkData.begin(), artworkData.end()), palette};
    {
        std::lock_guard guard(cache.lock);
        cache.slot.swap(slot);
    }
    return palette;
}

std::optional<ArtworkPalette> cachedArtworkPalette(std::span<const std::uint8_t> artworkData) {
    if (artworkData.empty()) return std::nullopt;
    static const ArtworkPaletteExtractor extractor = extractArtworkPalette;
    return lookUpArtworkPalette(processArtworkPaletteCache(), artworkData, extractor);
}

std::optional<ArtworkPalette> cachedArtworkPalette(const platform::Bytes& artworkData) {
    return cachedArtworkPalette(std::span<const std::uint8_t>(artworkData));
}

std::optional<ArtworkPalette> cachedArtworkPalette(const std::optional<platform::Bytes>& artworkData) {
    if (!artworkData) return std::nullopt;
    return cachedArtworkPalette(std::span<const std::uint8_t>(*artworkData));
}

}  // namespace orvel
