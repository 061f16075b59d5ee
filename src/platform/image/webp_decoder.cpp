// WebP through libwebp: the first frame (the whole picture of a still file) on its canvas.
#include <algorithm>
#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/image/image_decoders.h"
#include "platform/image/image_resample.h"

namespace orvel::platform::image_decoding {
namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Decodes one VP8/VP8L payload (with its alpha) as premultiplied RGBA into `image`, which has
// the payload's dimensions or, through libwebp's own scaling while decoding, smaller ones.
bool decodePayload(const WebPData& payload, DecodedImage& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    if (WebPGetFeatures(payload.bytes, payload.size, &config.input) != VP8_STATUS_OK) return false;
    if (config.input.width < image.width || config.input.height < image.height) return false;
    if (config.input.width != image.width || config.input.height != image.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = image.width;
        config.options.scaled_height = image.height;
    }
    config.output.colorspace = MODE_rgbA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(image.stride);
    config.output.u.RGBA.size = image.pixels.size();
    const bool decoded = WebPDecode(payload.bytes, payload.size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

}  // namespace

std::optional<ImageSize> readWebpSize(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    return ImageSize{features.width, features.height};
}

std::optional<DecodedImage> decodeWebp(std::span<const std::uint8_t> bytes, int longestSide) {
    const WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) return std::nullopt;
    const ImageSize canvasSize{static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                               static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT))};
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return std::nullopt;
    std::optional<DecodedImage> canvas;
    const ImageSize frameSize{frame.width, frame.height};
    if (frame.x_offset == 0 && frame.y_offset == 0 && frameSize == canvasSize) {
        canvas = allocateImage(boundedSize(canvasSize, longestSide));
        if (canvas && !decodePayload(frame.fragment, *canvas)) canvas.reset();
    } else if (frame.x_offset >= 0 && frame.y_offset >= 0) {
        // An animation's first frame, placed on its canvas at full size and then reduced: animated
        // artwork is small, and the canvas is within the pixel limits.
        // The first frame of an animation over a transparent canvas.
        canvas = allocateImage(canvasSize);
        std::optional<DecodedImage> picture = allocateImage(frameSize);
        if (canvas && picture && decodePayload(frame.fragment, *picture)) {
            const int rows = std::min(frame.height, canvasSize.height - frame.y_offset);
            const int columns = std::min(frame.width, canvasSize.width - frame.x_offset);
            for (int y = 0; y < rows && columns > 0; ++y) {
                std::memcpy(canvas->pixels.data() + static_cast<std::size_t>(frame.y_offset + y) * canvas->stride +
                                static_cast<std::size_t>(frame.x_offset) * 4,
                            picture->pixels.data() + static_cast<std::size_t>(y) * picture->stride,
                            static_cast<std::size_t>(columns) * 4);
            }
        } else {
            canvas.reset();
        }
    }
    WebPDemuxReleaseIterator(&frame);
    const ImageSize reducedSize = boundedSize(canvasSize, longestSide);
    if (canvas && (canvas->width != reducedSize.width || canvas->height != reducedSize.height)) {
        std::optional<DecodedImage> reduced = allocateImage(reducedSize);
        if (!reduced) return std::nullopt;
        RowReducer reducer(canvasSize, *reduced);
        for (int y = 0; y < canvasSize.height; ++y) reducer.addRow(canvas->pixels.data() + static_cast<std::size_t>(y) * canvas->stride);
        return reduced;
    }
    return canvas;
}

}  // namespace orvel::platform::image_decoding
