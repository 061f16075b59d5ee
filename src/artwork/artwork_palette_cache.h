#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "artwork/artwork_palette.h"
#include "platform/image/bytes_fingerprint.h"
#include "platform/system/bytes.h"

namespace orvel {

// The palette of the artwork, from a process-wide single-slot cache: every render asks for the
// same artwork's palette more than once. Absent or empty bytes give no palette and leave the
// cache alone. Safe to call from any thread.
std::optional<ArtworkPalette> cachedArtworkPalette(const std::optional<platform::Bytes>& artworkData);
std::optional<ArtworkPalette> cachedArtworkPalette(std::span<const std::uint8_t> artworkData);
std::optional<ArtworkPalette> cachedArtworkPalette(const platform::Bytes& artworkData);

// One slot: the bytes last looked up, known by their fingerprint (a copy of a large artwork would
// cost as much memory as the file), and what extraction gave for them (an absent palette too).
// The lock guards only the slot; extraction runs with it released.
struct ArtworkPaletteCache {
    struct Slot {
        platform::BytesFingerprint bytes;
        std::optional<ArtworkPalette> palette;
    };
    std::mutex lock;
    std::optional<Slot> slot;
};

using ArtworkPaletteExtractor = std::function<std::optional<ArtworkPalette>(std::span<const std::uint8_t>)>;

// The lookup behind cachedArtworkPalette, on a given cache and extractor (tests count extractions
// with their own).
std::optional<ArtworkPalette> lookUpArtworkPalette(ArtworkPaletteCache& cache, std::span<const std::uint8_t> artworkData,
                                                   const ArtworkPaletteExtractor& extract);

}  // namespace orvel
