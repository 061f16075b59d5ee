#include "platform/image/bytes_fingerprint.h"

#include <random>

#define XXH_STATIC_LINKING_ONLY  // the streaming state's layout, so that it lives inside ours
#include <xxhash.h>
// On x86, the library's forms that choose AVX2 (or SSE2) when the processor has it, where the
// plain ones run its build's baseline: the same hashes, several times faster over a large file.
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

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

struct FingerprintHasher::State {
    XXH3_state_t hash;
};

FingerprintHasher::FingerprintHasher() : state_(std::make_unique<State>()) {
    XXH3_128bits_reset_withSeed(&state_->hash, processSeed());
}

FingerprintHasher::~FingerprintHasher() = default;

void FingerprintHasher::add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    XXH3_128bits_update(&state_->hash, bytes.data(), bytes.size());
    length_ += bytes.size();
}

BytesFingerprint FingerprintHasher::fingerprint() const { return fromHash(length_, XXH3_128bits_digest(&state_->hash)); }

}  // namespace orvel::platform
