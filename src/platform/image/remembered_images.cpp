#include "platform/image/remembered_images.h"

#include "platform/image/bytes_fingerprint.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>

namespace orvel::platform {
namespace {

// What is kept: at most this many entries (failures cost a few bytes each), and pictures of this
// many pixel bytes in all; the newest entry always stays. The current artwork and a queue's
// thumbnails fit; the previous artwork goes when a new one arrives, so memory returns to what
// one artwork costs.
constexpr std::size_t keptEntries = 64;
constexpr std::size_t keptPixelBytes = 6u << 20;
// Freed pictures of at least this many bytes in all have their pages given back to the system
// rather than kept in the heap; below it, trimming costs more than it returns (a thumbnail's
// pages would only be faulted in again by the next decode).
constexpr std::size_t trimmedPixelBytes = 256u << 10;

void releaseFreedPages(std::size_t droppedPixelBytes) {
    if (droppedPixelBytes >= trimmedPixelBytes) malloc_trim(0);
}

using Fingerprint = BytesFingerprint;

using Result = std::shared_ptr<const RememberedImage>;

// What a decode keeps: the picture and its thumbnail, or for a palette alone just the thumbnail
// (a picture at thumbnail size is drawn nowhere, so converting and keeping a copy is waste).
enum class KeptImages { pictureAndThumbnail, thumbnailAlone };

struct Entry {
    Fingerprint fingerprint;
    int longestSide = 0;
    KeptImages kept = KeptImages::pictureAndThumbnail;
    std::shared_future<Result> result;
    std::size_t pixelBytes = 0;  // once finished
    bool finished = false;
    bool wholeImage = false;  // once finished: the picture is the image at its own size, which answers for any side
};

struct Decoded {
    Result result;
    bool wholeImage = false;
};

struct Memory {
    std::mutex mutex;
    std::deque<Entry> entries;  // newest first
};

Memory& memory() {
    static Memory* kept = new Memory();  // never destroyed: a thread may decode while the process exits
    return *kept;
}

std::atomic<std::uint64_t> decodeCount{0};

Decoded decodeRemembered(std::span<const std::uint8_t> bytes, int longestSide, KeptImages kept) {
    ++decodeCount;
    const std::optional<ImageSource> source = createImageSource(bytes);
    if (!source) return {};
    std::optional<DecodedImage> picture = decodeImageWithin(*source, longestSide);
    if (!picture) return {};
    auto result = std::make_shared<RememberedImage>();
    if (kept == KeptImages::thumbnailAlone && std::max(picture->width, picture->height) <= thumbnailMaximumPixelSize) {
        // Decoded at thumbnail size: the picture is the thumbnail.
        result->thumbnail = std::make_shared<const DecodedImage>(std::move(*picture));
        return {std::move(result), false};
    }
    std::optional<DecodedImage> thumbnail = thumbnailOf(*picture);
    if (!thumbnail) return {};
    const bool wholeImage = ImageSize{picture->width, picture->height} == source->size;
    convertToCairoArgb32(*picture);
    result->picture = std::make_shared<const DecodedImage>(std::move(*picture));
    result->thumbnail = std::make_shared<const DecodedImage>(std::move(*thumbnail));
    return {std::move(result), wholeImage};
}

std::size_t pixelBytesOf(const Result& result) {
    if (!result) return 0;
    return (result->picture ? result->picture->pixels.size() : 0) + result->thumbnail->pixels.size();
}

// Drops finished entries past the bounds, oldest first; returns the pixel bytes that went.
std::size_t trim(Memory& kept) {
    std::size_t pixelBytes = 0;
    std::size_t dropped = 0;
    for (std::size_t index = 0; index < kept.entries.size(); ++index) pixelBytes += kept.entries[index].pixelBytes;
    for (std::size_t index = kept.entries.size(); index-- > 1;) {
        if (kept.entries.size() <= keptEntries && pixelBytes <= keptPixelBytes) break;
        Entry& entry = kept.entries[index];
        if (!entry.finished) continue;
        if (entry.pixelBytes == 0 && kept.entries.size() <= keptEntries) continue;  // a failure within the count
        pixelBytes -= entry.pixelBytes;
        dropped += entry.pixelBytes;
        kept.entries.erase(kept.entries.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return dropped;
}

}  // namespace

namespace {

// A picture answers for its own side and any smaller one (drawn smaller, it is reduced as it is
// drawn); the thumbnail of any picture answers for the palette.
enum class SizeMatch { atLeast, any };

bool answers(const Entry& entry, int longestSide, SizeMatch match) {
    if (match == SizeMatch::any) return true;
    // A thumbnail alone answers no picture request, though its failure would be one at any size.
    if (entry.kept == KeptImages::thumbnailAlone) return entry.finished && entry.pixelBytes == 0;
    if (entry.longestSide >= longestSide) return true;
    // A failure is one at any size, and so is a picture of the whole image.
    return entry.finished && (entry.pixelBytes == 0 || entry.wholeImage);
}

Result lookUp(std::span<const std::uint8_t> bytes, int longestSide, SizeMatch match) {
    const KeptImages keptImages = match == SizeMatch::any ? KeptImages::thumbnailAlone : KeptImages::pictureAndThumbnail;
    if (bytes.empty() || longestSide <= 0) return nullptr;
    const Fingerprint fingerprint = fingerprintOf(bytes);
    Memory& kept = memory();
    std::promise<Result> made;
    std::shared_future<Result> known;
    {
        std::lock_guard lock(kept.mutex);
        for (auto entry = kept.entries.begin(); entry != kept.entries.end(); ++entry) {
            if (entry->fingerprint != fingerprint || !answers(*entry, longestSide, match)) continue;
            known = entry->result;
            if (entry != kept.entries.begin()) {
                Entry moved = std::move(*entry);
                kept.entries.erase(entry);
                kept.entries.push_front(std::move(moved));
            }
            break;
        }
        if (!known.valid()) kept.entries.push_front({fingerprint, longestSide, keptImages, made.get_future().share()});
    }
    if (known.valid()) return known.get();  // waits while another thread decodes the same bytes
    Decoded decoded;
    try {
        decoded = decodeRemembered(bytes, longestSide, keptImages);
    } catch (...) {
        decoded = {};  // out of memory: counts as unreadable
    }
    const Result& result = decoded.result;
    made.set_value(result);
    std::size_t dropped = 0;
    {
        std::lock_guard lock(kept.mutex);
        for (Entry& entry : kept.entries) {
            if (entry.fingerprint == fingerprint && entry.longestSide == longestSide && entry.kept == keptImages && !entry.finished) {
                entry.finished = true;
                entry.pixelBytes = pixelBytesOf(result);
                entry.wholeImage = decoded.wholeImage;
                break;
            }
        }
        // Smaller pictures of the same bytes are now answered by this one (and any thumbnail alone).
        if (result && result->picture) {
            std::erase_if(kept.entries, [&](const Entry& entry) {
                const bool subsumed = entry.fingerprint == fingerprint && entry.finished && entry.pixelBytes > 0 &&
                                      (entry.longestSide < longestSide || entry.kept == KeptImages::thumbnailAlone);
                if (subsumed) dropped += entry.pixelBytes;
                return subsumed;
            });
        }
        dropped += trim(kept);
    }
    releaseFreedPages(dropped);
    return result;
}

// A finished picture that no caller holds: the memory's own reference is the only one left, of
// the result and of both its images (a frame keeps the picture, never the result).
bool heldOnlyHere(const Entry& entry) {
    if (!entry.finished || entry.pixelBytes == 0) return false;
    const Result& result = entry.result.get();  // finished: returns at once
    return result.use_count() == 1 && (!result->picture || result->picture.use_count() == 1) && result->thumbnail.use_count() == 1;
}

}  // namespace

std::shared_ptr<const RememberedImage> rememberedImage(std::span<const std::uint8_t> bytes, int longestSide) {
    return lookUp(bytes, longestSide, SizeMatch::atLeast);
}

std::shared_ptr<const DecodedImage> rememberedThumbnail(std::span<const std::uint8_t> bytes) {
    const Result remembered = lookUp(bytes, thumbnailMaximumPixelSize, SizeMatch::any);
    return remembered ? remembered->thumbnail : nullptr;
}

std::uint64_t rememberedImageDecodeCount() { return decodeCount.load(); }

void forgetRememberedImages(FreedPictureMemory freed) {
    Memory& kept = memory();
    std::size_t dropped = 0;
    {
        std::lock_guard lock(kept.mutex);
        std::erase_if(kept.entries, [&dropped](const Entry& entry) {
            if (entry.finished) dropped += entry.pixelBytes;
            return entry.finished;
        });
    }
    if (freed == FreedPictureMemory::returnedToSystem) releaseFreedPages(dropped);
}

void forgetUnusedRememberedImages() {
    Memory& kept = memory();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.entries, heldOnlyHere);
}

}  // namespace orvel::platform
