/*
 * Checks a palette cache that holds one entry, keyed on a fingerprint of the artwork's bytes,
 * through both the in-memory and the streamed lookup. Tests pass in a recording extractor, so a
 * miss adds an entry to the log and a hit adds none. cachedArtworkPalette takes neither a cache
 * nor an extractor, so its tests can compare only answers. The streamed tests write a picture to a
 * temporary file, look it up through a descriptor, then query or inspect the same cache by bytes
 * to show that both routes share one slot.
 */
#include "artwork/artwork_palette_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/image/image_stream.h"
#include "platform/image/image_encoders.h"
#include "support/temporary_directory.h"

namespace orvel {
namespace {

using platform::Bytes;
using testing::TestImage;

Bytes artwork(testing::TestPixel colour) { return testing::encodePng(TestImage(32, 32, colour)); }

// Records which bytes were extracted, in order, and answers with the real extraction.
struct ExtractionLog {
    // Guards the append only; the tests read the list without it, once their lookups have
    // returned.
    std::mutex lock;
    std::vector<Bytes> extracted;

    // The returned function points back at this log, so the log must outlive it. Repeated calls
    // give extractors that append to the same list.
    ArtworkPaletteExtractor extractor() {
        return [this](std::span<const std::uint8_t> bytes) {
            {
                // The inner scope releases the mutex before the decode, so extractions on several
                // threads would not wait for one another.
                std::lock_guard guard(lock);
                extracted.emplace_back(bytes.begin(), bytes.end());
            }
            return extractArtworkPalette(bytes);
        };
    }
};

TEST(ArtworkPaletteCache, HoldsOnePairSoABAExtractsATwice) {
    const Bytes a = artwork({255, 0, 0});
    const Bytes b = artwork({0, 0, 255});
    ArtworkPaletteCache cache;
    ExtractionLog log;
    const auto extractor = log.extractor();
    const auto paletteOfA = lookUpArtworkPalette(cache, a, extractor);
    EXPECT_EQ(lookUpArtworkPalette(cache, a, extractor), paletteOfA);  // hit
    const auto paletteOfB = lookUpArtworkPalette(cache, b, extractor);
    EXPECT_EQ(lookUpArtworkPalette(cache, a, extractor), paletteOfA);
    // Four lookups, three extractions: the repeated A hits, B takes the slot, and the last A has
    // to be extracted again.
    EXPECT_EQ(log.extracted, (std::vector<Bytes>{a, b, a}));
    ASSERT_TRUE(paletteOfA && paletteOfB);
    EXPECT_EQ(paletteOfA->primary, (ArtworkPalette::RGB{1, 0, 0}));
    EXPECT_EQ(paletteOfB->primary, (ArtworkPalette::RGB{0, 0, 1}));
}

TEST(ArtworkPaletteCache, UnreadableBytesAreDecodedOnce) {
    // The hex escape ends at P, which is no hex digit, so the text opens with byte 0x89 and "PNG"
    // as a real PNG does, and fails only further in.
    const Bytes unreadable = platform::bytesFromText("\x89PNG but not really");
    ArtworkPaletteCache cache;
    ExtractionLog log;
    EXPECT_FALSE(lookUpArtworkPalette(cache, unreadable, log.extractor()));
    EXPECT_FALSE(lookUpArtworkPalette(cache, unreadable, log.extractor()));
    // A failure is remembered like a palette; if only successes were stored, the second lookup
    // would make this 2.
    EXPECT_EQ(log.extracted.size(), 1u);
}

TEST(ArtworkPaletteCache, OnlyIdenticalBytesHit) {
    const Bytes a = artwork({255, 0, 0});
    Bytes lastByteDiffers = a;
    // Flipping a bit keeps the length equal, so only a comparison that reaches this byte can tell
    // the two apart.
    lastByteDiffers.back() ^= 1;
    Bytes middleBitDiffers = a;
    middleBitDiffers[a.size() / 2] ^= 0x80;
    Bytes longer = a;
    longer.push_back(0);
    const Bytes shorter(a.begin(), a.end() - 1);
    for (const Bytes* other : std::initializer_list<const Bytes*>{&lastByteDiffers, &middleBitDiffers, &longer, &shorter}) {
        // A fresh cache for each variant, so that A is what fills the slot just before the variant
        // is looked up.
        ArtworkPaletteCache cache;
        ExtractionLog log;
        lookUpArtworkPalette(cache, a, log.extractor());
        lookUpArtworkPalette(cache, *other, log.extractor());
        // Only the extractions are compared, since a damaged PNG may or may not still decode. A
        // false hit would leave just A in the log.
        EXPECT_EQ(log.extracted, (std::vector<Bytes>{a, *other}));
    }
}

TEST(ArtworkPaletteCache, EmptyBytesGiveNoPaletteAndLeaveTheSlotAlone) {
    const Bytes a = artwork({255, 0, 0});
    ArtworkPaletteCache cache;
    ExtractionLog log;
    ASSERT_TRUE(lookUpArtworkPalette(cache, a, log.extractor()));
    EXPECT_FALSE(lookUpArtworkPalette(cache, Bytes{}, log.extractor()));
    EXPECT_TRUE(lookUpArtworkPalette(cache, a, log.extractor()));  // still A: no new extraction
    EXPECT_EQ(log.extracted.size(), 1u);
    ASSERT_TRUE(cache.slot);
    EXPECT_EQ(cache.slot->bytes, platform::fingerprintOf(a));
}

TEST(ArtworkPaletteCache, TheProcessCacheAnswersAbsentAndEmptyWithNothing) {
    EXPECT_FALSE(cachedArtworkPalette(std::optional<Bytes>{}));
    EXPECT_FALSE(cachedArtworkPalette(std::optional<Bytes>{Bytes{}}));
    const Bytes red = artwork({255, 0, 0});
    const auto first = cachedArtworkPalette(std::optional<Bytes>{red});
    // Compared with a direct extraction, so the result holds whatever an earlier test left in the
    // process cache.
    EXPECT_EQ(first, extractArtworkPalette(red));
    EXPECT_EQ(cachedArtworkPalette(red), first);
    EXPECT_FALSE(cachedArtworkPalette(Bytes{}));
    EXPECT_FALSE(cachedArtworkPalette(std::optional<Bytes>{platform::bytesFromText("nope")}));
}

TEST(ArtworkPaletteCache, TheLockIsNotHeldDuringAnExtraction) {
    // A's extraction waits until a lookup of B has finished; if the lock were held it never would.
    const Bytes a = artwork({255, 0, 0});
    const Bytes b = artwork({0, 0, 255});
    ArtworkPaletteCache cache;
    std::promise<void> bFinished;
    std::promise<void> aStarted;
    // A promise can be set only once, so this extractor must meet A a single time. B's lookup uses
    // the plain extractor and touches neither promise.
    const ArtworkPaletteExtractor waitingExtractor = [&](std::span<const std::uint8_t> bytes) {
        if (Bytes(bytes.begin(), bytes.end()) == a) {
            aStarted.set_value();
            // The limit lets a failing run end: the assertion below gives up after 5 seconds, and
            // the futures' destructors then block until both lookups return.
            bFinished.get_future().wait_for(std::chrono::seconds(10));
        }
        return extractArtworkPalette(bytes);
    };
    auto lookUpA = std::async(std::launch::async, [&] { return lookUpArtworkPalette(cache, a, waitingExtractor); });
    // Makes sure A is inside its extraction before B starts; otherwise B could finish first and
    // prove nothing about the lock.
    aStarted.get_future().wait();
    auto lookUpB = std::async(std::launch::async, [&] { return lookUpArtworkPalette(cache, b, extractArtworkPalette); });
    ASSERT_EQ(lookUpB.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    bFinished.set_value();
    EXPECT_EQ(lookUpB.get(), extractArtworkPalette(b));
    EXPECT_EQ(lookUpA.get(), extractArtworkPalette(a));
    // The later store wins the slot.
    ASSERT_TRUE(cache.slot);
    EXPECT_EQ(cache.slot->bytes, platform::fingerprintOf(a));
}

TEST(ArtworkPaletteCache, ConcurrentCallersEachGetThePaletteOfTheirOwnBytes) {
    const std::vector<Bytes> artworks{artwork({255, 0, 0}), artwork({0, 200, 0}), platform::bytesFromText("unreadable"),
                                      artwork({10, 20, 230})};
    std::vector<std::optional<ArtworkPalette>> expected;
    // Worked out before any thread starts; afterwards the threads only read it. The unreadable
    // entry expects no palette.
    for (const Bytes& bytes : artworks) expected.push_back(extractArtworkPalette(bytes));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 200; ++round) {
                // Mostly the same artwork (hits), sometimes another (misses that replace the slot).
                const std::size_t index = (round % 5 == 0) ? static_cast<std::size_t>(thread + round) % artworks.size() : 0;
                if (cachedArtworkPalette(std::optional<Bytes>{artworks[index]}) != expected[index]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace orvel

namespace orvel {
namespace {

// A stream over `bytes` from a file in a temporary folder, which the caller may replace between reads.
struct PictureFile {
    // Must stay ahead of `path`, whose initializer reads it: members are initialized in the order
    // declared.
    testing::TemporaryDirectory folder;
    std::filesystem::path path = folder.path() / "artwork";
    void write(const Bytes& bytes) const {
        // Truncating drops the old contents, and the stream's destructor flushes and closes the
        // file, so a later lookup reads the whole new picture.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<ArtworkPalette> lookUp(ArtworkPaletteCache& cache) const {
        // Opened anew for each lookup, so that reading starts at offset 0.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        platform::ImageStream stream(descriptor);
        std::optional<ArtworkPalette> palette = lookUpStreamedArtworkPalette(cache, stream, extractStreamedArtworkPalette);
        ::close(descriptor);
        return palette;
    }
};

// Stripes of two colours over a photograph-sized picture, so that the palette comes from a
// reduced decode and has two distinct colours.
TestImage stripes(testing::TestPixel first, testing::TestPixel second) {
    TestImage image(900, 700, first);
    // Each 100 rows hold 40 of `second` and then 60 of `first`, so `first` covers 420 of the 700
    // rows.
    for (int y = 0; y < 700; y += 100) image.fill(0, y, 900, y + 40, second);
    return image;
}

TEST(StreamedArtworkPalette, IsTheBytesPaletteAndAnswersForTheSameBytesLater) {
    const Bytes png = testing::encodePng(stripes({200, 30, 40}, {20, 60, 220}));
    const Bytes jpeg = testing::encodeJpeg(stripes({30, 200, 90}, {240, 200, 10}), 85, TJSAMP_420, TJFLAG_PROGRESSIVE);
    for (const Bytes* picture : {&png, &jpeg}) {
        PictureFile file;
        file.write(*picture);
        ArtworkPaletteCache cache;
        const std::optional<ArtworkPalette> streamed = file.lookUp(cache);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed, extractArtworkPalette(*picture));
        ExtractionLog log;
        EXPECT_EQ(lookUpArtworkPalette(cache, *picture, log.extractor()), streamed);
        EXPECT_TRUE(log.extracted.empty());  // the stream's fingerprint is the bytes' own
    }
}

TEST(StreamedArtworkPalette, AReplacedFileIsExtractedAgain) {
    const Bytes red = testing::encodePng(stripes({200, 30, 40}, {20, 60, 220}));
    const Bytes green = testing::encodePng(stripes({30, 200, 90}, {240, 200, 10}));
    PictureFile file;
    ArtworkPaletteCache cache;
    file.write(red);
    const std::optional<ArtworkPalette> first = file.lookUp(cache);
    // Same path, new contents: a cache that went by the path would answer with the first palette.
    file.write(green);
    const std::optional<ArtworkPalette> second = file.lookUp(cache);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, extractArtworkPalette(green));
    ExtractionLog log;
    lookUpArtworkPalette(cache, red, log.extractor());
    EXPECT_EQ(log.extracted.size(), 1u);  // the slot holds the replacement, not the first file
}

TEST(StreamedArtworkPalette, AnEmptyOrUnreadableStreamLeavesTheSlotAlone) {
    const Bytes red = artwork({255, 0, 0});
    ArtworkPaletteCache cache;
    ExtractionLog log;
    ASSERT_TRUE(lookUpArtworkPalette(cache, red, log.extractor()));
    PictureFile file;
    file.write({});
    EXPECT_FALSE(file.lookUp(cache));
    // A directory opens without error, but read() on it fails, which gives a stream that errs
    // rather than one that is merely empty.
    const int folder = ::open(file.folder.path().c_str(), O_RDONLY | O_DIRECTORY);  // reads fail
    platform::ImageStream unreadable(folder);
    EXPECT_FALSE(lookUpStreamedArtworkPalette(cache, unreadable, extractStreamedArtworkPalette));
    ::close(folder);
    ASSERT_TRUE(cache.slot);
    EXPECT_EQ(cache.slot->bytes, platform::fingerprintOf(red));
}

}  // namespace
}  // namespace orvel
