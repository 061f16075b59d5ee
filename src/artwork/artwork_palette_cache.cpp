/*
 * Keeps the palette of the latest artwork in one process-wide slot, so that asking again for the
 * same bytes costs a fingerprint and not a decode. The byte path looks in the slot first and
 * extracts on a miss; the stream path extracts every time and then fills the slot for later byte
 * lookups. Both hold the lock only around the slot itself.
 */
#include "artwork/artwork_palette_cache.h"

namespace orvel {
namespace {

// Created on first use by the language's thread-safe initialisation of function statics.
ArtworkPaletteCache& processArtworkPaletteCache() {
    static ArtworkPaletteCache cache;
    return cache;
}

}  // namespace

std::optional<ArtworkPalette> lookUpArtworkPalette(ArtworkPaletteCache& cache, std::span<const std::uint8_t> artworkData,
                                                   const ArtworkPaletteExtractor& extract) {
    if (artworkData.empty()) return std::nullopt;
    const platform::BytesFingerprint fingerprint = platform::fingerprintOf(artworkData);
    {
        std::lock_guard guard(cache.lock);
        // A hit may carry no palette: bytes that gave none are remembered too and not extracted
        // again.
        if (cache.slot && cache.slot->bytes == fingerprint) return cache.slot->palette;
    }
    // Runs unlocked, so a slow decode holds up no other caller; two threads that miss together
    // both extract, and the later store stays.
    std::optional<ArtworkPalette> palette = extract(artworkData);
    {
        std::lock_guard guard(cache.lock);
        // One slot only: artworks A, B, A in turn extract three times.
        cache.slot = ArtworkPaletteCache::Slot{fingerprint, palette};
    }
    return palette;
}

std::optional<ArtworkPalette> cachedArtworkPalette(std::span<const std::uint8_t> artworkData) {
    if (artworkData.empty()) return std::nullopt;
    static const ArtworkPaletteExtractor extractor = extractArtworkPalette;
    return lookUpArtworkPalette(processArtworkPaletteCache(), artworkData, extractor);
}

std::optional<ArtworkPalette> lookUpStreamedArtworkPalette(ArtworkPaletteCache& cache, platform::ImageStream& artworkStream,
                                                           const StreamedArtworkPaletteExtractor& extract) {
    std::optional<ArtworkPalette> palette = extract(artworkStream);
    // The slot is keyed on every byte the stream held, not only those the decode needed, so that
    // it answers later for exactly these bytes.
    artworkStream.readToEnd();
    const platform::BytesFingerprint fingerprint = artworkStream.fingerprint();
    // A stream that failed to end, or was empty, yields nothing even if a palette was extracted,
    // and the slot keeps its earlier content.
    if (artworkStream.state() != platform::ImageStreamState::ended || fingerprint.length == 0) return std::nullopt;
    std::lock_guard guard(cache.lock);
    cache.slot = ArtworkPaletteCache::Slot{fingerprint, palette};
    return palette;
}

std::optional<ArtworkPalette> cachedArtworkPalette(platform::ImageStream& artworkStream) {
    static const StreamedArtworkPaletteExtractor extractor = extractStreamedArtworkPalette;
    return lookUpStreamedArtworkPalette(processArtworkPaletteCache(), artworkStream, extractor);
}

std::optional<ArtworkPalette> cachedArtworkPalette(const platform::Bytes& artworkData) {
    return cachedArtworkPalette(std::span<const std::uint8_t>(artworkData));
}

std::optional<ArtworkPalette> cachedArtworkPalette(const std::optional<platform::Bytes>& artworkData) {
    if (!artworkData) return std::nullopt;
    return cachedArtworkPalette(std::span<const std::uint8_t>(*artworkData));
}

}  // namespace orvel
