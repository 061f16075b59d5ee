/*
 * Builds playback snapshots in memory for benchmarks, with pictures drawn from formulas and
 * compressed by TurboJPEG. One builder fills in fixed metadata and pictures; the other two start
 * from it, one dropping the image bytes, the other trying several JPEG qualities for a target
 * size. Seeds and texts are constants, so apart from the caller's date the same arguments describe
 * the same content from run to run. A failed encoding ends the process, so no caller receives a
 * half-built snapshot.
 */
#pragma once
// A snapshot as a real host writes it: a 640×640 JPEG artwork and eight queue items with 64×64
// thumbnails, about 250 KB of JSON. Shared by the benchmarks that decode or load one.
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/playback_snapshot.h"

namespace orvel::bench {

// Smooth colour fields with grain, so the encoder has detail to keep, as in a photograph.
inline Bytes photoLikeJpeg(int size, int quality, std::uint32_t seed) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3);
    std::uint32_t state = seed;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which keeps this generator well defined and
            // repeatable for a given seed.
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat quickly. The
            // grain runs from -24 to 23: a byte of 200 gives 200 % 48 = 8, so -16.
            const int grain = static_cast<int>((state >> 24) % 48) - 24;
            const double u = static_cast<double>(x) / size;
            const double v = static_cast<double>(y) / size;
            // Each channel stays within 27 to 227, so with grain within 3 to 250; the clamp below
            // matters only if these amplitudes grow. The seed shifts the first channel's pattern
            // and the grain.
            const int channel[3] = {static_cast<int>(127 + 100 * std::sin(6.0 * u + 2.0 * v + seed)),
                                    static_cast<int>(127 + 100 * std::cos(4.0 * v - 3.0 * u * v)),
                                    static_cast<int>(127 + 100 * std::sin(9.0 * u * v + 1.0))};
            for (int c = 0; c < 3; ++c) {
                pixels[(static_cast<std::size_t>(y) * size + x) * 3 + c] =
                    static_cast<unsigned char>(std::clamp(channel[c] + grain, 0, 255));
            }
        }
    }
    tjhandle handle = tjInitCompress();
    // A null buffer of size 0 makes TurboJPEG allocate the output, which must be released with
    // tjFree after the bytes are copied out.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (handle == nullptr ||
        tjCompress2(handle, pixels.data(), size, 0, size, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, quality, 0) != 0) {
        std::fprintf(stderr, "benchmark: JPEG compression failed\n");
        std::exit(1);
    }
    Bytes bytes(jpeg, jpeg + jpegSize);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

inline PlaybackSnapshot realisticSnapshot(int artworkQuality, Date updatedAt) {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = updatedAt;
    snapshot.state = PlaybackSnapshot::State::playing;
    snapshot.title = "Pyramid Song (Remastered 2021)";
    snapshot.artist = "Radiohead";
    snapshot.album = "Amnesiac — Collector’s Edition";
    snapshot.playlistName = "Late Night Listening";
    snapshot.artworkURL = "https://i.scdn.co/image/ab67616d0000b273e1e350d06ffebd0dd8ef1e1c";
    snapshot.artworkCacheKey = "ab67616d0000b273e1e350d06ffebd0dd8ef1e1c";
    // The artwork alone follows the quality argument; thumbnails stay at 85, with seeds 100 to 107
    // so that no two share one.
    snapshot.artworkData = photoLikeJpeg(640, artworkQuality, 7);
    snapshot.progressMs = 73125;
    snapshot.durationMs = 288960;
    snapshot.itemURI = "spotify:track:5Z7ygHQo02SUrFmcgpwsKW";
    snapshot.isSaved = true;
    snapshot.device = PlaybackSnapshot::Device{"5d0c3b1b6a3e4f1c9a2b7e8d", "Living Room", "Speaker", true, 42};
    for (int index = 0; index < 8; ++index) {
        const std::string number = std::to_string(index + 1);
        snapshot.upNext.push_back(PlaybackSnapshot::QueueItem{
            "spotify:track:queue" + number, "Queued Song " + number, "Some Artist · Some Album " + number,
            "https://i.scdn.co/image/ab67616d0000b273queue" + number,
            "https://i.scdn.co/image/ab67616d00004851queue" + number,
            photoLikeJpeg(64, 85, 100 + static_cast<std::uint32_t>(index))});
    }
    snapshot.shuffle = false;
    snapshot.repeatMode = PlaybackSnapshot::RepeatMode::context;
    return snapshot;
}

// The snapshot as a host writes it while the artwork is given by URL only, five items queued:
// about 1.8 KB.
inline PlaybackSnapshot snapshotWithoutArtwork(Date updatedAt) {
    // The quality has no effect on the result, since the artwork is dropped next; the URLs remain.
    PlaybackSnapshot snapshot = realisticSnapshot(90, updatedAt);
    snapshot.artworkData.reset();
    snapshot.upNext.resize(5);
    for (PlaybackSnapshot::QueueItem& item : snapshot.upNext) item.thumbnailData.reset();
    return snapshot;
}

// The artwork quality whose snapshot JSON comes nearest 250 KB.
inline PlaybackSnapshot snapshotOfAbout250KB(Date updatedAt) {
    PlaybackSnapshot best;
    // Negative means no candidate yet, so the first is accepted whatever its size.
    long bestDistance = -1;
    for (int quality = 60; quality <= 98; quality += 2) {
        PlaybackSnapshot candidate = realisticSnapshot(quality, updatedAt);
        auto encoded = encodePlaybackSnapshot(candidate);
        if (!encoded) std::exit(1);
        // Made signed before subtracting, as an unsigned size below the target would wrap: 240,000
        // bytes gives a distance of 10,000.
        const long distance = std::abs(static_cast<long>(encoded->size()) - 250'000);
        // Strictly less, so on a tie the lower quality stays. After 240,000 bytes, a candidate of
        // 255,000 wins with 5,000 against 10,000.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace orvel::bench
