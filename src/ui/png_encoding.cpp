#include "ui/png_encoding.h"

#include "ui/render_state.h"

#include <cairo.h>
#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace orvel::ui {
namespace {

void appendWord(platform::Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendChunk(platform::Bytes& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
    appendWord(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    if (size > 0) out.insert(out.end(), data, data + size);
    appendWord(out, libdeflate_crc32(0, out.data() + typeAt, 4 + size));
}

// PNG stores straight (not premultiplied) colour; Cairo keeps each pixel as a premultiplied
// native-endian 0xAARRGGBB word.
std::array<std::uint8_t, 4> straight(std::uint32_t pixel) {
    const unsigned alpha = pixel >> 24;
    const unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
    if (alpha == 255) return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue), 255};
    if (alpha == 0) return {0, 0, 0, 0};
    auto channel = [alpha](unsigned value) {
        const unsigned result = (value * 255 + alpha / 2) / alpha;
        return static_cast<std::uint8_t>(result > 255 ? 255 : result);
    };
    return {channel(red), channel(green), channel(blue), static_cast<std::uint8_t>(alpha)};
}

}  // namespace

std::optional<platform::Bytes> encodePNG(const RenderedFrame& frame) {
    cairo_surface_t* surface = frame.state().surface;
    if (!surface) return std::nullopt;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    if (width <= 0 || height <= 0 || !data) return std::nullopt;

    // Each row: the filter type (1, Sub), then every byte minus the one 4 bytes before it.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 + 1;
    std::vector<std::uint8_t> filtered(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &filtered[static_cast<std::size_t>(y) * rowBytes];
        row[0] = 1;
        const std::uint8_t* source = data + static_cast<std::size_t>(y) * stride;
        std::array<std::uint8_t, 4> previous{};
        for (int x = 0; x < width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, source + static_cast<std::size_t>(x) * 4, 4);
            const std::array<std::uint8_t, 4> current = straight(word);
            for (int channel = 0; channel < 4; ++channel) {
                row[1 + x * 4 + channel] = static_cast<std::uint8_t>(current[channel] - previous[channel]);
            }
            previous = current;
        }
    }

    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (!compressor) return std::nullopt;
    std::vector<std::uint8_t> compressed(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    const std::size_t compressedSize =
        libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), compressed.data(), compressed.size());
    libdeflate_free_compressor(compressor);
    if (compressedSize == 0) return std::nullopt;

    platform::Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.reserve(png.size() + compressedSize + 64);
    std::uint8_t header[13] = {};
    auto put = [&](int at, std::uint32_t value) {
        header[at] = static_cast<std::uint8_t>(value >> 24);
        header[at + 1] = static_cast<std::uint8_t>(value >> 16);
        header[at + 2] = static_cast<std::uint8_t>(value >> 8);
        header[at + 3] = static_cast<std::uint8_t>(value);
    };
    put(0, static_cast<std::uint32_t>(width));
    put(4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    appendChunk(png, "IHDR", header, sizeof header);
    appendChunk(png, "IDAT", compressed.data(), compressedSize);
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace orvel::ui
