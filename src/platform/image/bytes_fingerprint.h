#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// What is kept of bytes in place of a copy to know them again: their length and a 128-bit
// XXH3 hash, seeded once per process at random, so that two byte strings that differ share a
// fingerprint only by a chance of about 2^-128 and a collision cannot be prepared outside the
// process. Hashing runs at memory speed (tens of GB/s), far below any decode.
namespace orvel::platform {

struct BytesFingerprint {
    std::size_t length = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const BytesFingerprint&, const BytesFingerprint&) = default;
};

BytesFingerprint fingerprintOf(std::span<const std::uint8_t> bytes);

// The same fingerprint over bytes that arrive in pieces: fed the pieces of a byte string in
// order, it gives what fingerprintOf gives for the whole.
class FingerprintHasher {
public:
    FingerprintHasher();
    ~FingerprintHasher();
    FingerprintHasher(const FingerprintHasher&) = delete;
    FingerprintHasher& operator=(const FingerprintHasher&) = delete;

    void add(std::span<const std::uint8_t> bytes);
    BytesFingerprint fingerprint() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::size_t length_ = 0;
};

}  // namespace orvel::platform
