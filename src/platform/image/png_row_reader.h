#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The rows of a non-interlaced PNG of 8- or 16-bit samples, one at a time, for a decode that
// reduces as it reads: the image data is inflated straight from the file's IDAT chunks (each
// checked against its CRC) and unfiltered here. Of a 16-bit sample only the high byte is kept,
// and only the high bytes are unfiltered: PNG filters work byte by byte against the same byte of
// the neighbouring pixels, so the high bytes never depend on the low ones, and half the work goes.
// The file is either held whole or read from a stream a piece at a time.
namespace orvel::platform {
class ImageStream;
}

namespace orvel::platform::image_decoding {

class PngRowReader {
public:
    // `bytes` is the whole file, whose header libspng has read and checked; it must outlive the reader.
    PngRowReader(std::span<const std::uint8_t> bytes, std::size_t width, int channels, int bitDepth);
    // `stream` stands just past the first IDAT chunk's header (its length and type), which
    // libspng read and which `firstChunkHeader` holds; it must outlive the reader. A chunk's CRC
    // can only be checked once the chunk has been read, so rows may come from a chunk that turns
    // out damaged: finish() tells.
    PngRowReader(ImageStream& stream, std::span<const std::uint8_t, 8> firstChunkHeader, std::size_t width, int channels,
                 int bitDepth);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // The next row, `width` pixels of `channels` 8-bit samples; null once the data ends early or
    // is damaged (a bad CRC, a broken stream, an unknown filter).
    const std::uint8_t* nextRow();
    // After the last row: whether every chunk the rows came from is whole and matches its CRC.
    bool finish();

private:
    bool feed();
    bool feedFromStream();
    // Starts the chunk whose length and type `header` holds: false when it is no IDAT chunk (with
    // failed_ set when the length is impossible).
    bool beginStreamChunk(const std::uint8_t* header);
    // The next piece of the chunk's data, counted into its CRC; empty when the file ends first.
    std::span<const std::uint8_t> takeChunkData();
    // Reads and compares the finished chunk's CRC, once.
    bool checkChunkCrc();
    // Checks and skips the zlib header at the front of `data`; how many bytes of it were header.
    std::optional<std::size_t> skipStreamHeader(const std::uint8_t* data, std::size_t length);
    void allocateRows(std::size_t width);
    bool fail() {
        failed_ = true;
        return false;
    }
    struct Inflater;
    std::span<const std::uint8_t> bytes_;
    ImageStream* stream_ = nullptr;
    std::uint32_t chunkBytesLeft_ = 0;  // of the IDAT chunk being read from the stream
    std::uint32_t chunkCrc_ = 0;        // so far over it
    bool chunkCrcPending_ = false;      // its CRC not yet read and compared
    std::size_t position_ = 8;  // the next chunk
    bool inImageData_ = false;
    int headerBytesLeft_ = 2;  // of the zlib stream, skipped for a raw inflate
    bool imageDataEnded_ = false;
    bool failed_ = false;
    std::size_t channels_ = 0;
    std::size_t sampleBytes_ = 1;
    std::vector<std::uint8_t> filtered_;  // the filter byte and the row as stored
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> prior_;
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace orvel::platform::image_decoding
