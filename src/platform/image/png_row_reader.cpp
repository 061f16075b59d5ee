#include "platform/image/png_row_reader.h"

#include "platform/image/image_stream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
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

// Paeth for pixels of `Bpp` bytes, with the previous pixel and the one above it held in
// registers rather than read back from the row just written.
template <std::size_t Bpp>
void unfilterPaethPixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
    int left[Bpp] = {};
    int aboveLeft[Bpp] = {};
    for (std::size_t index = 0; index + Bpp <= length; index += Bpp) {
        for (std::size_t channel = 0; channel < Bpp; ++channel) {
            const int above = prior[index + channel];
            left[channel] = (row[index + channel] + paeth(left[channel], above, aboveLeft[channel])) & 0xFF;
            row[index + channel] = static_cast<std::uint8_t>(left[channel]);
            aboveLeft[channel] = above;
        }
    }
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
            switch (bpp) {
                case 1: unfilterPaethPixels<1>(row, prior, length); return true;
                case 2: unfilterPaethPixels<2>(row, prior, length); return true;
                case 3: unfilterPaethPixels<3>(row, prior, length); return true;
                case 4: unfilterPaethPixels<4>(row, prior, length); return true;
                default: break;
            }
            for (std::size_t index = 0; index < bpp && index < length; ++index) row[index] = static_cast<std::uint8_t>(row[index] + prior[index]);
            for (std::size_t index = bpp; index < length; ++index) {
                row[index] = static_cast<std::uint8_t>(row[index] + paeth(row[index - bpp], prior[index], prior[index - bpp]));
            }
            return true;
        default: return false;
    }
}

}  // namespace

// ISA-L's inflate: two to three times zlib's speed, which is most of a large PNG's decode.
struct PngRowReader::Inflater {
    inflate_state stream;
};

PngRowReader::PngRowReader(std::span<const std::uint8_t> bytes, std::size_t width, int channels, int bitDepth)
    : bytes_(bytes), channels_(static_cast<std::size_t>(channels)), sampleBytes_(bitDepth == 16 ? 2 : 1),
      inflater_(std::make_unique<Inflater>()) {
    allocateRows(width);
}

PngRowReader::PngRowReader(ImageStream& stream, std::span<const std::uint8_t, 8> firstChunkHeader, std::size_t width, int channels,
                           int bitDepth)
    : stream_(&stream), inImageData_(true), channels_(static_cast<std::size_t>(channels)), sampleBytes_(bitDepth == 16 ? 2 : 1),
      inflater_(std::make_unique<Inflater>()) {
    allocateRows(width);
    // A file whose data does not start where libspng stopped is damaged.
    if (!beginStreamChunk(firstChunkHeader.data())) fail();
}

void PngRowReader::allocateRows(std::size_t width) {
    filtered_.resize(1 + width * channels_ * sampleBytes_);
    row_.assign(width * channels_, 0);
    prior_.assign(width * channels_, 0);
    // A raw inflate past the two-byte zlib header: the stream's Adler-32 would be computed over
    // all the inflated rows (a tenth of the work for a large 16-bit image) and says nothing the
    // chunk CRCs do not.
    isal_inflate_init(&inflater_->stream);
    inflater_->stream.crc_flag = ISAL_DEFLATE;
}

PngRowReader::~PngRowReader() = default;

// Points the stream at the next IDAT chunk's data; false when there is none, and with failed_
// set when the file is damaged.
bool PngRowReader::feed() {
    while (position_ + 12 <= bytes_.size()) {
        const std::uint32_t length = readBigEndian(bytes_.data() + position_);
        const std::uint8_t* type = bytes_.data() + position_ + 4;
        if (length > 0x7FFFFFFFu || bytes_.size() - position_ - 12 < length) return fail();
        const std::uint8_t* data = type + 4;
        const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
        position_ += 12 + length;
        if (!imageData) {
            if (inImageData_) return false;  // the image data ends
            continue;
        }
        // The CRC covers the chunk type and data: the compressed bytes, cheap beside inflating them.
        const std::uint32_t crc = crc32_gzip_refl(crc32_gzip_refl(0, type, 4), data, length);
        if (crc != readBigEndian(data + length)) return fail();
        inImageData_ = true;
        if (length == 0) continue;
        const std::optional<std::size_t> skipped = skipStreamHeader(data, length);
        if (!skipped) return fail();
        if (*skipped == length) continue;
        inflater_->stream.next_in = const_cast<std::uint8_t*>(data + *skipped);
        inflater_->stream.avail_in = static_cast<std::uint32_t>(length - *skipped);
        return true;
    }
    return false;
}

std::optional<std::size_t> PngRowReader::skipStreamHeader(const std::uint8_t* data, std::size_t length) {
    std::size_t skipped = 0;
    for (; headerBytesLeft_ > 0 && skipped < length; ++skipped, --headerBytesLeft_) {
        const std::uint8_t byte = data[skipped];
        // Deflate in the first byte; no preset dictionary in the second.
        if (headerBytesLeft_ == 2 ? (byte & 0x0F) != 8 : (byte & 0x20) != 0) return std::nullopt;
    }
    return skipped;
}

bool PngRowReader::beginStreamChunk(const std::uint8_t* header) {
    const std::uint32_t length = readBigEndian(header);
    if (length > 0x7FFFFFFFu) return fail();
    if (std::memcmp(header + 4, "IDAT", 4) != 0) return false;
    chunkBytesLeft_ = length;
    chunkCrc_ = crc32_gzip_refl(0, header + 4, 4);
    chunkCrcPending_ = true;
    return true;
}

std::span<const std::uint8_t> PngRowReader::takeChunkData() {
    const std::span<const std::uint8_t> piece = stream_->take(std::min<std::size_t>(chunkBytesLeft_, ImageStream::bufferSize));
    chunkBytesLeft_ -= static_cast<std::uint32_t>(piece.size());
    chunkCrc_ = crc32_gzip_refl(chunkCrc_, piece.data(), piece.size());
    return piece;
}

bool PngRowReader::checkChunkCrc() {
    if (!chunkCrcPending_) return true;
    std::uint8_t crc[4];
    if (!stream_->read(crc) || readBigEndian(crc) != chunkCrc_) return fail();
    chunkCrcPending_ = false;
    return true;
}

// The stream's counterpart of feed(): the next piece of IDAT data, with each chunk's CRC compared
// as its end is reached.
bool PngRowReader::feedFromStream() {
    for (;;) {
        if (chunkBytesLeft_ > 0) {
            const std::span<const std::uint8_t> piece = takeChunkData();
            if (piece.empty()) return fail();  // the file ends inside the chunk
            const std::optional<std::size_t> skipped = skipStreamHeader(piece.data(), piece.size());
            if (!skipped) return fail();
            if (*skipped == piece.size()) continue;
            inflater_->stream.next_in = const_cast<std::uint8_t*>(piece.data() + *skipped);
            inflater_->stream.avail_in = static_cast<std::uint32_t>(piece.size() - *skipped);
            return true;
        }
        if (!checkChunkCrc()) return false;
        std::uint8_t header[8];
        if (!stream_->read(header)) return fail();
        if (!beginStreamChunk(header)) return false;  // the image data ends, or the file is damaged
    }
}

bool PngRowReader::finish() {
    if (failed_ || !stream_) return !failed_;
    while (chunkBytesLeft_ > 0) {
        if (takeChunkData().empty()) return fail();
    }
    return checkChunkCrc();
}

const std::uint8_t* PngRowReader::nextRow() {
    if (failed_) return nullptr;
    inflate_state& stream = inflater_->stream;
    stream.next_out = filtered_.data();
    stream.avail_out = static_cast<std::uint32_t>(filtered_.size());
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0 && !imageDataEnded_ && !(stream_ ? feedFromStream() : feed())) imageDataEnded_ = true;
        const std::uint32_t wanted = stream.avail_out;
        // Past the last chunk the inflater may still hold input it has read ahead.
        if (failed_ || isal_inflate(&stream) < ISAL_DECOMP_OK ||
            (stream.avail_out == wanted && (imageDataEnded_ || stream.block_state == ISAL_BLOCK_FINISH))) {
            failed_ = true;  // damaged, or the stream or the image data ended before the rows did
            return nullptr;
        }
    }
    // The high byte of each sample (every byte of 8-bit ones), then their filter undone against
    // the previous row's, with one pixel's samples as the distance to the previous pixel.
    row_.swap(prior_);
    const std::uint8_t* stored = filtered_.data() + 1;
    std::uint8_t* high = row_.data();
    const std::size_t length = row_.size();
    if (sampleBytes_ == 1) {
        std::memcpy(high, stored, length);
    } else {
        for (std::size_t index = 0; index < length; ++index) high[index] = stored[index * 2];
    }
    if (!unfilter(filtered_[0], row_.data(), prior_.data(), row_.size(), channels_)) {
        failed_ = true;
        return nullptr;
    }
    return row_.data();
}

}  // namespace orvel::platform::image_decoding
