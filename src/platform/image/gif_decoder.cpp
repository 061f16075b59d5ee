// GIF through giflib: the first frame, drawn at its position on a transparent canvas of the
// logical screen's size. Later frames are never read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "platform/image/image_decoders.h"

namespace orvel::platform::image_decoding {
namespace {

struct GifReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(length), reader->bytes.size() - reader->position);
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Rows of an interlaced frame arrive in four passes.
std::vector<int> frameRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int row = 0; row < height; ++row) order.push_back(row);
        return order;
    }
    constexpr int starts[] = {0, 4, 2, 1};
    constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = starts[pass]; row < height; row += steps[pass]) order.push_back(row);
    }
    return order;
}

std::optional<DecodedImage> drawFirstFrame(GifFileType* gif, ImageSize canvasSize) {
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) return std::nullopt;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK) {
                    transparentIndex = control.TransparentColor;
                }
            }
            while (extension != nullptr) {
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
        const GifImageDesc& frame = gif->Image;
        if (!isWithinImageLimits({frame.Width, frame.Height}) || frame.Left < 0 || frame.Top < 0) return std::nullopt;
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr || colours->Colors == nullptr) return std::nullopt;

        std::optional<DecodedImage> canvas = allocateImage(canvasSize);
        if (!canvas) return std::nullopt;
        std::vector<GifPixelType> line;
        std::vector<int> rows;
        try {
            line.resize(static_cast<std::size_t>(frame.Width));
            rows = frameRowOrder(frame.Height, frame.Interlace);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        for (const int frameRow : rows) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
            const int y = frame.Top + frameRow;
            if (y >= canvasSize.height) continue;
            std::uint8_t* out = canvas->pixels.data() + static_cast<std::size_t>(y) * canvas->stride;
            for (int column = 0; column < frame.Width; ++column) {
                const int x = frame.Left + column;
                if (x >= canvasSize.width) break;
                const int index = line[static_cast<std::size_t>(column)];
                // The transparent index, and an index past the colour table, leave the canvas clear.
                if (index == transparentIndex || index >= colours->ColorCount) continue;
                const GifColorType& colour = colours->Colors[index];
                std::uint8_t* pixel = out + static_cast<std::size_t>(x) * 4;
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
                pixel[3] = 255;
            }
        }
        return canvas;
    }
}

}  // namespace

std::optional<ImageSize> readGifSize(std::span<const std::uint8_t> bytes) {
    // The logical screen descriptor follows the six-byte signature: width, height, little-endian.
    if (bytes.size() < 13) return std::nullopt;
    return ImageSize{bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)};
}

std::optional<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes) {
    const std::optional<ImageSize> canvasSize = readGifSize(bytes);
    if (!canvasSize || !isWithinImageLimits(*canvasSize)) return std::nullopt;
    GifReader reader{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readGifBytes, &error));
    if (!gif) return std::nullopt;
    return drawFirstFrame(gif.get(), *canvasSize);
}

}  // namespace orvel::platform::image_decoding
