#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "artwork/artwork_palette.h"
#include "platform/image/bytes_fingerprint.h"
#include "platform/image/image_stream.h"
#include "platform/system/bytes.h"

namespace orvel {

// The palette of the artwork, from a process-wide single-slot cache: every render asks for the
// same artwork's palette more than once. Absent or empty bytes give no palette and leave the
// cache alone. Safe to call from any thread.
std::optional<ArtworkPalette> cachedArtworkPalette(const std::optional<platform::Bytes>& artworkData);
std::optional<ArtworkPalette> cachedArtworkPalette(std::span<const std::uint8_t> artworkData);
std::optional<ArtworkPalette> cachedArtworkPalette(const platform::Bytes& artworkData);
// The palette of a picture read from a stream to its end. A stream can be read only once, so
// its fingerprint is known only after the decode: the palette is extracted whatever the slot
// holds, and the slot then holds it for the bytes read. Nothing, and the slot left alone, when the
// stream is empty, cannot be read to its end or exceeds its limit.
std::optional<ArtworkPalette> cachedArtworkPalette(platform::ImageStream& artworkStream);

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

using StreamedArtworkPaletteExtractor = std::function<std::optional<ArtworkPalette>(platform::ImageStream&)>;

// The same for cachedArtworkPalette's stream form.
std::optional<ArtworkPalette> lookUpStreamedArtworkPalette(ArtworkPaletteCache& cache, platform::ImageStream& artworkStream,
                                                           const StreamedArtworkPaletteExtractor& extract);

}  // namespace orvel
