// GIF through giflib: the first frame, drawn at its position on a transparent canvas of the
// logical screen's size. Later frames are never read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "platform/image/image_decoders.h"
#include "platform/image/image_resample.h"

namespace orvel::platform::image_decoding {
namespace {

// A read position over the caller's bytes, which it does not own; `position` never passes their
// end.
struct GifReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// giflib's read callback. With 10 bytes left and 16 asked for it copies 10 and returns 10; at the
// end it returns 0, and giflib takes a short count as a read error.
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
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass that
    // starts past the last row adds nothing.
    constexpr int starts[] = {0, 4, 2, 1};
    constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = starts[pass]; row < height; row += steps[pass]) order.push_back(row);
    }
    return order;
}

// The canvas, as its rows are finished, into the reduction; an interlaced frame's rows arrive out
// of order, so its colour indices (a byte a pixel) are kept until the last pass.
class CanvasRows {
public:
    // The reducer keeps a reference to `target`, so the image must outlive this object.
    CanvasRows(ImageSize canvasSize, DecodedImage& target) : canvasSize_(canvasSize), reducer_(canvasSize, target) {
        row_.resize(static_cast<std::size_t>(canvasSize.width) * 4);
    }
    // Transparent rows up to (not including) canvas row `y`.
    void clearUpTo(int y) {
        // The buffer is cleared even when no row is due; a `y` at or above the rows already
        // emitted adds none.
        std::fill(row_.begin(), row_.end(), 0);
        while (emitted_ < std::min(y, canvasSize_.height)) {
            reducer_.addRow(row_.data());
            ++emitted_;
        }
    }
    std::vector<std::uint8_t>& row() { return row_; }
    void emit() {
        if (emitted_ >= canvasSize_.height) return;
        reducer_.addRow(row_.data());
        ++emitted_;
    }

private:
    ImageSize canvasSize_;
    RowReducer reducer_;
    std::vector<std::uint8_t> row_;
    // Canvas rows handed on so far. It must reach the canvas height, because the reducer writes
    // its last target rows only when the last source row arrives.
    int emitted_ = 0;
};

// Paints one frame line onto a cleared canvas row and cuts it off at the right edge. Painted
// pixels are opaque, so their colours are already premultiplied. `frame.Left` must not be
// negative, or the write would land before the row.
void paintLine(std::uint8_t* out, const GifPixelType* line, const GifImageDesc& frame, int canvasWidth,
               const ColorMapObject* colours, int transparentIndex) {
    for (int column = 0; column < frame.Width; ++column) {
        const int x = frame.Left + column;
        if (x >= canvasWidth) break;
        const int index = line[column];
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

std::optional<DecodedImage> drawFirstFrame(GifFileType* gif, ImageSize canvasSize, int longestSide) {
    // This is -1, which no pixel index equals, so without a control block nothing is treated as
    // transparent.
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) return std::nullopt;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) return std::nullopt;
            // The first byte is the block's length, and the control block's fields take four bytes
            // after it.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK) {
                    transparentIndex = control.TransparentColor;
                }
            }
            // The remaining sub-blocks must be read through before the next record type can be; a
            // null pointer marks their end.
            while (extension != nullptr) {
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
        const GifImageDesc& frame = gif->Image;
        // Checked before any buffer is sized from the frame. A frame that reaches past the canvas
        // is accepted and clipped later.
        if (!isWithinImageLimits({frame.Width, frame.Height}) || frame.Left < 0 || frame.Top < 0) return std::nullopt;
        // The frame's own colour table takes precedence over the file's shared one.
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr || colours->Colors == nullptr) return std::nullopt;

        // Only the reduced picture is allocated: an 800 by 400 canvas with a longest side of 200
        // needs 200 by 100 pixels.
        std::optional<DecodedImage> canvas = allocateImage(boundedSize(canvasSize, longestSide));
        if (!canvas) return std::nullopt;
        try {
            CanvasRows output(canvasSize, *canvas);
            const auto width = static_cast<std::size_t>(frame.Width);
            // Interlaced: every line's indices, filled pass by pass; otherwise one line at a time.
            std::vector<GifPixelType> lines(frame.Interlace ? width * static_cast<std::size_t>(frame.Height) : width);
            if (frame.Interlace) {
                // Every line is read, even those below the canvas, because the rows that are
                // needed are spread over all four passes.
                for (const int frameRow : frameRowOrder(frame.Height, true)) {
                    if (DGifGetLine(gif, lines.data() + width * static_cast<std::size_t>(frameRow), frame.Width) == GIF_ERROR) {
                        return std::nullopt;
                    }
                }
            }
            // Canvas rows go out strictly top to bottom. With a canvas 100 high and a frame of 50
            // rows at 20, that is 20 clear rows, 50 painted and 30 clear. A frame that starts
            // below the canvas leaves it wholly transparent.
            output.clearUpTo(frame.Top);
            for (int frameRow = 0; frameRow < frame.Height && frame.Top + frameRow < canvasSize.height; ++frameRow) {
                const GifPixelType* line = lines.data();
                if (frame.Interlace) {
                    line += width * static_cast<std::size_t>(frameRow);
                } else if (DGifGetLine(gif, lines.data(), frame.Width) == GIF_ERROR) {
                    return std::nullopt;
                }
                // The buffer is reused and paintLine skips transparent pixels, so the row above
                // would show through without this.
                std::fill(output.row().begin(), output.row().end(), 0);
                paintLine(output.row().data(), line, frame, canvasSize.width, colours, transparentIndex);
                output.emit();
            }
            output.clearUpTo(canvasSize.height);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        return canvas;
    }
}

}  // namespace

std::optional<ImageSize> readGifSize(std::span<const std::uint8_t> bytes) {
    // The logical screen descriptor follows the six-byte signature: width, height, little-endian.
    if (bytes.size() < 13) return std::nullopt;
    // Bytes 0x40 0x01 give 64 + 256 = 320. The signature is not looked at here; giflib checks it
    // on opening.
    return ImageSize{bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)};
}

std::optional<DecodedImage> decodeGif(std::span<const std::uint8_t> bytes, int longestSide) {
    const std::optional<ImageSize> canvasSize = readGifSize(bytes);
    // The header's size is checked before giflib opens the data or any canvas is allocated.
    if (!canvasSize || !isWithinImageLimits(*canvasSize)) return std::nullopt;
    // Declared before the handle so that it is destroyed after it: giflib keeps this address as
    // its user data.
    GifReader reader{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readGifBytes, &error));
    if (!gif) return std::nullopt;
    return drawFirstFrame(gif.get(), *canvasSize, longestSide);
}

}  // namespace orvel::platform::image_decoding
