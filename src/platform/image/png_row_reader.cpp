#include "platform/image/png_row_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace orvel::platform::image_decoding {
namespace {

std::uint32_t readBigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::uint8_t paeth(int left, int above, int aboveLeft) {
    const int leftDistance = std::abs(above - aboveLeft);
    const int aboveDistance = std::abs(left - aboveLeft);
    const int aboveLeftDistance = std::abs(left + above - 2 * aboveLeft);
    if (leftDistance <= aboveDistance && leftDistance <= aboveLeftDistance) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(aboveDistance <= aboveLeftDistance ? above : aboveLeft);
}

// Undoes one row's filter in place; `bpp` is the distance to the same byte of the previous pixel.
bool unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t bpp) {
    switch (filter) {
        case 0: return true;
        case 1:
            for (std::size_t index = bpp; index < length; ++index) row[index] = static_cast<std::uint8_t>(row[index] + row[index - bpp]);
            return true;
        case 2:
            for (std::size_t index = 0; index < length; ++index) row[index] = static_cast<std::uint8_t>(row[index] + prior[index]);
            return true;
        case 3:
            for (std::size_t index = 0; index < bpp && index < length; ++index) row[index] = static_cast<std::uint8_t>(row[index] + (prior[index] >> 1));
            for (std::size_t index = bpp; index < length; ++index) {
                row[index] = static_cast<std::uint8_t>(row[index] + ((row[index - bpp] + prior[index]) >> 1));
            }
            return true;
        case 4:
            for (std::size_t index = 0; index < bpp && index < length; ++index) row[index] = static_cast<std::uint8_t>(row[index] + prior[index]);
            for (std::size_t index = bpp; index < length; ++index) {
                row[index] = static_cast<std::uint8_t>(row[index] + paeth(row[index - bpp], prior[index], prior[index - bpp]));
            }
            return true;
        default: return false;
    }
}

}  // namespace

struct PngRowReader::Inflater {
    z_stream stream{};
    bool started = false;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

PngRowReader::PngRowReader(std::span<const std::uint8_t> bytes, std::size_t width, int channels, int bitDepth)
    : bytes_(bytes), channels_(static_cast<std::size_t>(channels)), sampleBytes_(bitDepth == 16 ? 2 : 1),
      inflater_(std::make_unique<Inflater>()) {
    filtered_.resize(1 + width * channels_ * sampleBytes_);
    row_.assign(width * channels_, 0);
    prior_.assign(width * channels_, 0);
    // A raw inflate past the two-byte zlib header: the stream's Adler-32 would be computed over
    // all the inflated rows (a tenth of the work for a large 16-bit image) and says nothing the
    // chunk CRCs do not.
    inflater_->started = inflateInit2(&inflater_->stream, -15) == Z_OK;
    failed_ = !inflater_->started;
}

PngRowReader::~PngRowReader() = default;

// Points the stream at the next IDAT chunk's data; false when there is none or the file is damaged.
bool PngRowReader::feed() {
    while (position_ + 12 <= bytes_.size()) {
        const std::uint32_t length = readBigEndian(bytes_.data() + position_);
        const std::uint8_t* type = bytes_.data() + position_ + 4;
        if (length > 0x7FFFFFFFu || bytes_.size() - position_ - 12 < length) return false;
        const std::uint8_t* data = type + 4;
        const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
        position_ += 12 + length;
        if (!imageData) {
            if (inImageData_) return false;  // the image data ended before the rows did
            continue;
        }
        // The CRC covers the chunk type and data: the compressed bytes, cheap beside inflating them.
        const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, type, 4), data, length));
        if (crc != readBigEndian(data + length)) return false;
        inImageData_ = true;
        if (length == 0) continue;
        std::size_t skipped = 0;
        for (; headerBytesLeft_ > 0 && skipped < length; ++skipped, --headerBytesLeft_) {
            const std::uint8_t byte = data[skipped];
            // Deflate in the first byte; no preset dictionary in the second.
            if (headerBytesLeft_ == 2 ? (byte & 0x0F) != 8 : (byte & 0x20) != 0) return false;
        }
        if (skipped == length) continue;
        inflater_->stream.next_in = const_cast<Bytef*>(data + skipped);
        inflater_->stream.avail_in = static_cast<uInt>(length - skipped);
        return true;
    }
    return false;
}

const std::uint8_t* PngRowReader::nextRow() {
    if (failed_) return nullptr;
    z_stream& stream = inflater_->stream;
    stream.next_out = filtered_.data();
    stream.avail_out = static_cast<uInt>(filtered_.size());
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0 && !feed()) {
            failed_ = true;
            return nullptr;
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        const bool endedEarly = status == Z_STREAM_END && stream.avail_out > 0;
        if (endedEarly || (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)) {
            failed_ = true;
            return nullptr;
        }
    }
    // The high byte of each sample (every byte of 8-bit ones), then their filter undone against
    // the previous row's, with one pixel's samples as the distance to the previous pixel.
    row_.swap(prior_);
    const std::uint8_t* stored = filtered_.data() + 1;
    if (sampleBytes_ == 1) {
        std::memcpy(row_.data(), stored, row_.size());
    } else {
        for (std::size_t index = 0; index < row_.size(); ++index) row_[index] = stored[index * 2];
    }
    if (!unfilter(filtered_[0], row_.data(), prior_.data(), row_.size(), channels_)) {
        failed_ = true;
        return nullptr;
    }
    return row_.data();
}

}  // namespace orvel::platform::image_decoding
