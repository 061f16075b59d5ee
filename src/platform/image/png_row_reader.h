#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The rows of a non-interlaced PNG of 8- or 16-bit samples, one at a time, for a decode that
// reduces as it reads: the image data is inflated straight from the file's IDAT chunks (each
// checked against its CRC) and unfiltered here. Of a 16-bit sample only the high byte is kept,
// and only the high bytes are unfiltered: PNG filters work byte by byte against the same byte of
// the neighbouring pixels, so the high bytes never depend on the low ones, and half the work goes.
namespace orvel::platform::image_decoding {

class PngRowReader {
public:
    // `bytes` is the whole file, whose header libspng has read and checked; it must outlive the reader.
    PngRowReader(std::span<const std::uint8_t> bytes, std::size_t width, int channels, int bitDepth);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // The next row, `width` pixels of `channels` 8-bit samples; null once the data ends early or
    // is damaged (a bad CRC, a broken stream, an unknown filter).
    const std::uint8_t* nextRow();

private:
    bool feed();
    bool fail() {
        failed_ = true;
        return false;
    }
    struct Inflater;
    std::span<const std::uint8_t> bytes_;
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
