/*
 * Hashes bytes with a seed drawn on first use and kept until the process ends, so fingerprints are
 * comparable only within one run.
 */
#include "platform/image/bytes_fingerprint.h"

#include <random>

#include <xxhash.h>

namespace orvel::platform {
namespace {

XXH64_hash_t processSeed() {
    static const XXH64_hash_t seed = [] {
        std::random_device source;
        // Each draw gives 32 bits, so two fill the seed.
        return (static_cast<XXH64_hash_t>(source()) << 32) ^ source();
    }();
    return seed;
}

BytesFingerprint fromHash(std::size_t length, XXH128_hash_t hash) { return {length, hash.low64, hash.high64}; }

}  // namespace

BytesFingerprint fingerprintOf(std::span<const std::uint8_t> bytes) {
    return fromHash(bytes.size(), XXH3_128bits_withSeed(bytes.data(), bytes.size(), processSeed()));
}

}  // namespace orvel::platform
