#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/image/bytes_fingerprint.h"

// A picture read from a file descriptor a buffer at a time, so that decoding a large file holds
// one buffer of it rather than all of it. Every byte read is hashed on its way in, so that the
// fingerprint of the whole file (what the palette cache knows pictures by) costs no second pass.
namespace orvel::platform {

// What a streamed picture may take at most: the largest PNG within the pixel limits, stored
// uncompressed at 16 bits a sample, is about 320 MB. Past this the stream counts as unreadable.
inline constexpr std::size_t maximumStreamedImageBytes = std::size_t{384} << 20;

// What a picture that is read whole before it is decoded (WebP, GIF) may take at most.
inline constexpr std::size_t maximumWholeImageBytes = std::size_t{32} << 20;

enum class ImageStreamState {
    reading,
    ended,     // every byte was read
    failed,    // a read failed (readError() says why)
    tooLarge,  // more bytes than the stream's limit
};

class ImageStream {
public:
    // Bytes read at a time, and the most peek() can show.
    static constexpr std::size_t bufferSize = 64 * 1024;

    // Reads `descriptor`, which stays the caller's (it is not closed here).
    explicit ImageStream(int descriptor, std::size_t maximumSize = maximumStreamedImageBytes);
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    // The next bytes without taking them: `count` of them (at most bufferSize), fewer only where
    // the stream ends.
    std::span<const std::uint8_t> peek(std::size_t count);
    // Takes up to `maximum` bytes, at least one unless the stream ended; they stay valid until the
    // next call.
    std::span<const std::uint8_t> take(std::size_t maximum);
    // Copies exactly `into.size()` bytes; false when the stream ends first.
    bool read(std::span<std::uint8_t> into);
    // Reads whatever is left, so that the fingerprint covers the whole stream.
    void readToEnd();

    // Bytes taken so far.
    std::size_t position() const { return taken_; }
    ImageStreamState state() const { return state_; }
    int readError() const { return readError_; }
    // Of every byte read from the descriptor so far (after readToEnd, of the whole stream).
    BytesFingerprint fingerprint() const { return hasher_.fingerprint(); }

private:
    bool fill();
    int descriptor_ = -1;
    std::size_t maximumSize_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t start_ = 0;  // of the bytes not yet taken
    std::size_t end_ = 0;
    std::size_t taken_ = 0;
    std::size_t readTotal_ = 0;
    ImageStreamState state_ = ImageStreamState::reading;
    int readError_ = 0;
    FingerprintHasher hasher_;
};

}  // namespace orvel::platform
