/*
 * Serves a descriptor's bytes through one fixed buffer, where start_ and end_ bracket what was
 * read but not yet taken. peek and take refill it through fill, which moves or overwrites its
 * contents, so an earlier span does not outlast a refill. Once the state leaves reading, no
 * further read is made, though bytes already buffered can still be taken.
 */
#include "platform/image/image_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvel::platform {

ImageStream::ImageStream(int descriptor, std::size_t maximumSize)
    : descriptor_(descriptor), maximumSize_(maximumSize), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize)) {}

// Moves what is left to the front and reads after it; false when nothing more came.
bool ImageStream::fill() {
    if (state_ != ImageStreamState::reading) return false;
    if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    // There must be room after end_, or a read of 0 bytes would pass for the end of the file. peek
    // refills only while holding less than a full buffer, and the other callers empty it first.
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer_.get() + end_, bufferSize - end_);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            readError_ = errno;
            state_ = ImageStreamState::failed;
            return false;
        }
        if (count == 0) {
            state_ = ImageStreamState::ended;
            return false;
        }
        readTotal_ += static_cast<std::size_t>(count);
        // The chunk that crosses the limit is neither hashed nor added to end_, so no caller sees
        // it.
        if (readTotal_ > maximumSize_) {
            state_ = ImageStreamState::tooLarge;
            return false;
        }
        hasher_.add({buffer_.get() + end_, static_cast<std::size_t>(count)});
        end_ += static_cast<std::size_t>(count);
        return true;
    }
}

std::span<const std::uint8_t> ImageStream::peek(std::size_t count) {
    count = std::min(count, bufferSize);
    while (end_ - start_ < count && fill()) {
    }
    return {buffer_.get() + start_, std::min(count, end_ - start_)};
}

std::span<const std::uint8_t> ImageStream::take(std::size_t maximum) {
    if (start_ == end_) {
        start_ = end_ = 0;
        if (!fill()) return {};
    }
    const std::size_t count = std::min(maximum, end_ - start_);
    const std::span<const std::uint8_t> bytes{buffer_.get() + start_, count};
    start_ += count;
    taken_ += count;
    return bytes;
}

bool ImageStream::read(std::span<std::uint8_t> into) {
    std::size_t copied = 0;
    while (copied < into.size()) {
        const std::span<const std::uint8_t> piece = take(into.size() - copied);
        if (piece.empty()) return false;
        std::memcpy(into.data() + copied, piece.data(), piece.size());
        copied += piece.size();
    }
    return true;
}

void ImageStream::readToEnd() {
    taken_ += end_ - start_;
    start_ = end_ = 0;
    // Each chunk counts as taken and is then dropped, which frees the whole buffer for the next
    // read.
    while (fill()) {
        taken_ += end_;
        end_ = 0;
    }
}

}  // namespace orvel::platform
