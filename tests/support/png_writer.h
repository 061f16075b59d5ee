/*
 * Turns a TestImage into the bytes of a PNG file in memory. encodePng lays the pixels out as rows,
 * wraps them in a zlib stream of uncompressed blocks and passes that to pngWithHeader, which adds
 * the signature and the chunks. pngWithHeader can also be called directly with a size that does
 * not match its data, to see how a reader copes.
 */
#pragma once
// Writes small PNG files for tests without any library: 8-bit RGBA, deflate "stored" blocks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvel::testing {

struct TestPixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    // Opaque by default, so an image made without a fill colour is solid black, not transparent.
    std::uint8_t alpha = 255;
    friend bool operator==(const TestPixel&, const TestPixel&) = default;
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<TestPixel> pixels;

    TestImage(int imageWidth, int imageHeight, TestPixel fill = {})
        : width(imageWidth), height(imageHeight), pixels(static_cast<std::size_t>(imageWidth * imageHeight), fill) {}
    // Row by row with no bounds check: in an image 4 wide, (1, 2) is pixel 2 * 4 + 1 = 9.
    TestPixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    const TestPixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Fills columns [left, right) of rows [top, bottom).
    TestImage& fill(int left, int top, int right, int bottom, TestPixel pixel) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) at(x, y) = pixel;
        }
        return *this;
    }
};

namespace png_writer_detail {

// Inverting on entry and exit lets a previous result be passed as crc to continue over further
// bytes.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t index = 0; index < size; ++index) {
        crc ^= data[index];
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty chunk thus still carries a checksum over its type.
inline void appendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, crc32(out.data() + typeStart, out.size() - typeStart));
}

}  // namespace png_writer_detail

// A PNG whose IHDR claims `width` × `height` (any size, e.g. far too large) followed by the given
// zlib data (by default a tiny stream that holds a single row of nothing).
inline std::vector<std::uint8_t> pngWithHeader(std::uint32_t width, std::uint32_t height,
                                               std::vector<std::uint8_t> zlibData = {0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01}) {
    using namespace png_writer_detail;
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", zlibData);
    appendChunk(out, "IEND", {});
    return out;
}

inline std::vector<std::uint8_t> encodePng(const TestImage& image) {
    using namespace png_writer_detail;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        // Every row starts with its filter byte, so a row takes 1 + 4 * width bytes, 9 for a width
        // of 2.
        raw.push_back(0);  // filter: none
        for (int x = 0; x < image.width; ++x) {
            const TestPixel& pixel = image.at(x, y);
            raw.insert(raw.end(), {pixel.red, pixel.green, pixel.blue, pixel.alpha});
        }
    }
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    std::size_t offset = 0;
    // Runs at least once, so an image without pixels still gets the final block that a deflate
    // stream must have.
    do {
        // A stored block has a 16-bit length. An image of 100 by 200 gives 200 * 401 = 80200
        // bytes, split into blocks of 65535 and 14665.
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
        const bool last = offset + length == raw.size();
        // The lowest bit marks the last block; the zero bits above it select the stored type.
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is followed by its complement as a check, both low byte first: length 9 is
        // written 09 00 F6 FF.
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                    raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Adler-32 over the uncompressed bytes, not the blocks. A single zero byte leaves a = 1 and b
    // = 1, stored as 0x00010001.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(zlib, (b << 16) | a);
    return pngWithHeader(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), zlib);
}

}  // namespace orvel::testing
