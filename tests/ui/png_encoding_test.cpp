#include "ui/png_encoding.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image_source.h"
#include "support/temporary_directory.h"
#include "ui/layout.h"
#include "ui/view.h"

namespace orvel::ui {
namespace {

// Opaque, translucent and fully transparent areas, and colours that change from pixel to pixel
// (the filter works on neighbours). Tall frames are compressed in several bands of rows.
RenderedFrame sampleFrame(double height, double scale, double width = 64) {
    View view = zstack(Alignment::center,
                       {
                           gradient(linearGradient({Color::sRGB(1, 0.2, 0), Color::sRGB(0, 0.4, 1)}, UnitPoint::leading,
                                                   UnitPoint::trailing)),
                           fill(circle(), Color::white(0.35)).frame(30, 30),
                           fill(rectangle(), Color::black(0.8)).frame(10, 40),
                       });
    LaidOutTree tree = layoutView(view, {width, height});
    RenderOptions options;
    options.scale = scale;
    // The gradient fills the whole frame with opaque colour, so pixels with alpha below 255 come
    // from this corner cut and not from the translucent circle or rectangle.
    options.clipToContainerShape = true;
    options.containerCornerRadius = 12;
    return renderTree(tree, options);
}

TEST(PngEncoding, DecodesBackToTheFramesPixels) {
    // In pixels these are 64 x 48, 128 x 96 and 128 x 600.
    for (auto [height, scale] : {std::pair{48.0, 1.0}, std::pair{48.0, 2.0}, std::pair{300.0, 2.0}}) {
        RenderedFrame frame = sampleFrame(height, scale);
        std::optional<platform::Bytes> png = encodePNG(frame);
        ASSERT_TRUE(png.has_value());
        std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(*png);
        ASSERT_TRUE(decoded.has_value());
        // The sizes must match before the loop, which uses the decoded width and height to index
        // the frame.
        ASSERT_EQ(decoded->width, frame.pixelWidth());
        ASSERT_EQ(decoded->height, frame.pixelHeight());
        int transparent = 0, translucent = 0;
        for (int y = 0; y < decoded->height; ++y) {
            for (int x = 0; x < decoded->width; ++x) {
                // Rows are found through the decoder's stride, which need not equal width * 4.
                const std::uint8_t* got = &decoded->pixels[static_cast<std::size_t>(y) * decoded->stride + x * 4];
                PixelRGBA want = frame.pixel(x, y);
                // Straight colour in the file loses a little precision in translucent pixels.
                ASSERT_LE(std::abs(got[0] - want.red), 1) << x << "," << y;
                ASSERT_LE(std::abs(got[1] - want.green), 1) << x << "," << y;
                ASSERT_LE(std::abs(got[2] - want.blue), 1) << x << "," << y;
                // Alpha takes no part in the conversion between premultiplied and straight colour,
                // so it has to come back exactly.
                ASSERT_EQ(got[3], want.alpha) << x << "," << y;
                transparent += want.alpha == 0;
                translucent += want.alpha > 0 && want.alpha < 255;
            }
        }
        // The rounded corners are cut out and antialiased.
        EXPECT_GT(transparent, 0);
        EXPECT_GT(translucent, 0);
    }
}

// Random colours at random opacities: nothing for deflate to shorten, so the compressed bands
// come out larger than the rows they hold.
RenderedFrame noiseFrame(int width, int height) {
    auto pixels = std::make_shared<ImagePixels>();
    pixels->width = width;
    pixels->height = height;
    pixels->stride = static_cast<std::size_t>(width) * 4;
    pixels->pixels.resize(pixels->stride * static_cast<std::size_t>(height));
    std::uint32_t state = 12345;
    auto random = [&state] {
        // The arithmetic wraps modulo 2^32, which is well defined for unsigned values. Only the
        // top 8 bits are returned, because the low bits of such a generator repeat after short
        // periods. The fixed start value gives the same picture on each run.
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    for (std::size_t offset = 0; offset < pixels->pixels.size(); offset += 4) {
        // The range is 1 to 255: a pixel with alpha 0 would lose its colour and leave zeros that
        // deflate could shorten.
        const std::uint32_t alpha = 1 + random() % 255;
        for (int channel = 0; channel < 3; ++channel) {
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The
            // result cannot exceed alpha, since 255 gives exactly alpha.
            pixels->pixels[offset + channel] = static_cast<std::uint8_t>((random() * alpha + 127) / 255);
        }
        pixels->pixels[offset + 3] = static_cast<std::uint8_t>(alpha);
    }
    LaidOutTree tree = layoutView(image(pixels).resizable().frame(width, height), {static_cast<double>(width), static_cast<double>(height)});
    RenderOptions options;
    options.scale = 1;  // one image pixel a frame pixel: scaled up, neighbours would repeat
    return renderTree(tree, options);
}

// PNG stores its integers with the highest byte first, so 0, 0, 0, 13 reads as 13. The bytes are
// widened to unsigned before the shift, which keeps a high top byte out of the sign bit of an int.
std::uint32_t readWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The file read strictly, independently of the image decoder: the signature, every chunk's CRC,
// IHDR first and IEND last, and one zlib stream over the IDAT data that ends exactly where the
// rows do and whose Adler-32 matches (zlib checks it). The rows come back unfiltered, as RGBA.
struct StrictPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// On failure the result is empty and fault says why. Each such return uses the comma operator: it
// assigns the message first and then yields std::nullopt.
std::optional<StrictPng> readStrictly(const platform::Bytes& png, std::string& fault) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return fault = "no signature", std::nullopt;
    std::vector<std::string> types;
    std::vector<std::uint8_t> compressed;
    StrictPng result;
    for (std::size_t at = 8; at < png.size();) {
        // A chunk has 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC. Checking for
        // them first also keeps the subtraction two lines below from wrapping.
        if (png.size() - at < 12) return fault = "a chunk cut short", std::nullopt;
        const std::uint32_t length = readWord(&png[at]);
        if (png.size() - at - 12 < length) return fault = "a chunk longer than the file", std::nullopt;
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const std::uint8_t* data = &png[at + 8];
        // The CRC covers the type and the data but not the length field, hence the start at offset
        // 4 and the 4 extra bytes. It is stored directly after the data.
        if (crc32(0, &png[at + 4], length + 4) != readWord(data + length)) return fault = "bad CRC on " + type, std::nullopt;
        if (type == "IHDR") {
            // The length is tested first, so that bytes 8 (bit depth) and 9 (colour type, 6 for
            // RGBA) are known to belong to this chunk.
            if (length != 13 || data[8] != 8 || data[9] != 6) return fault = "not an 8-bit RGBA header", std::nullopt;
            result.width = static_cast<int>(readWord(data));
            result.height = static_cast<int>(readWord(data + 4));
        }
        // The zlib stream may be split between IDAT chunks at any byte, so the pieces are joined
        // before inflating.
        if (type == "IDAT") compressed.insert(compressed.end(), data, data + length);
        types.push_back(type);
        at += 12 + length;
    }
    // The count is tested before front() and back(), which need a non-empty vector.
    if (types.size() < 3 || types.front() != "IHDR" || types.back() != "IEND") return fault = "chunks out of order", std::nullopt;

    // Each row is preceded by one byte naming its filter, so a row 300 pixels wide takes 1201
    // bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(result.width) * 4 + 1;
    std::vector<std::uint8_t> filtered(rowBytes * static_cast<std::size_t>(result.height) + 1);  // one spare: no more may come
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return fault = "inflateInit", std::nullopt;
    stream.next_in = compressed.data();
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = filtered.data();
    stream.avail_out = static_cast<uInt>(filtered.size());
    // Input and output are both complete, so a single call has to reach the end of the stream. One
    // surplus byte would land in the spare place and be caught by the length check below; more
    // would run out of room and give a status other than Z_STREAM_END.
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out, left = stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return fault = "zlib stream: " + std::to_string(status), std::nullopt;
    if (produced != filtered.size() - 1) return fault = "rows of the wrong length: " + std::to_string(produced), std::nullopt;
    if (left != 0) return fault = "bytes after the zlib stream", std::nullopt;

    result.pixels.resize(static_cast<std::size_t>(result.width) * 4 * static_cast<std::size_t>(result.height));
    for (int y = 0; y < result.height; ++y) {
        const std::uint8_t* row = &filtered[static_cast<std::size_t>(y) * rowBytes];
        std::uint8_t* out = &result.pixels[static_cast<std::size_t>(y) * (rowBytes - 1)];
        // Only filters 0 (none) and 1 (difference from the left pixel) are undone here. An encoder
        // that starts using another filter needs its inverse added to this loop.
        if (row[0] > 1) return fault = "row " + std::to_string(y) + " has filter " + std::to_string(row[0]), std::nullopt;
        for (std::size_t index = 0; index + 1 < rowBytes; ++index) {
            // The left neighbour is read from the rebuilt output, not from the filtered row, so
            // the bytes must be restored in ascending order. The first pixel has no neighbour and
            // adds 0. The sum wraps: 250 on the left and a stored 10 give 4.
            const std::uint8_t left = row[0] == 1 && index >= 4 ? out[index - 4] : 0;
            out[index] = static_cast<std::uint8_t>(row[1 + index] + left);
        }
    }
    return result;
}

struct FrameCase {
    const char* name;
    // A function rather than a finished frame, so each frame is rendered only when the test
    // reaches its case.
    RenderedFrame (*make)();
};

// Frames that the encoder cuts into bands differently: the widget's own size at scale 2 (many
// bands, the last one short, several threads), rows longer than a band (and a stored block),
// content that does not compress, and a single pixel.
const FrameCase frameCases[] = {
    {"large widget at scale 2", [] { return sampleFrame(382, 2, 364); }},
    {"rows longer than a band", [] { return sampleFrame(3, 1, 16500); }},
    {"noise", [] { return noiseFrame(300, 257); }},
    {"one pixel", [] { return sampleFrame(1, 1, 1); }},
};

TEST(PngEncoding, EveryChunkAndTheZlibStreamCheckOutAndHoldTheFramesPixels) {
    for (const FrameCase& frameCase : frameCases) {
        SCOPED_TRACE(frameCase.name);
        RenderedFrame frame = frameCase.make();
        std::optional<platform::Bytes> png = encodePNG(frame);
        ASSERT_TRUE(png.has_value());
        std::string fault;
        std::optional<StrictPng> read = readStrictly(*png, fault);
        ASSERT_TRUE(read.has_value()) << fault;
        ASSERT_EQ(read->width, frame.pixelWidth());
        ASSERT_EQ(read->height, frame.pixelHeight());
        for (int y = 0; y < read->height; ++y) {
            for (int x = 0; x < read->width; ++x) {
                // The file holds straight colour, the frame premultiplied colour.
                const std::uint8_t* got = &read->pixels[(static_cast<std::size_t>(y) * read->width + x) * 4];
                // Repeats the rounding of noiseFrame to bring the file's colour back to the
                // frame's form: a straight 199 at alpha 128 becomes (25472 + 127) / 255 = 100.
                auto premultiplied = [alpha = got[3]](int value) { return (value * alpha + 127) / 255; };
                PixelRGBA want = frame.pixel(x, y);
                ASSERT_EQ(got[3], want.alpha) << x << "," << y;
                ASSERT_LE(std::abs(premultiplied(got[0]) - want.red), 1) << x << "," << y;
                ASSERT_LE(std::abs(premultiplied(got[1]) - want.green), 1) << x << "," << y;
                ASSERT_LE(std::abs(premultiplied(got[2]) - want.blue), 1) << x << "," << y;
            }
        }
    }
}

// Every translucent channel comes out as its premultiplied value divided by alpha, rounded and at
// most 255, exactly: random pixels reach nearly every pair of alpha and value.
TEST(PngEncoding, TranslucentPixelsAreDividedOutExactly) {
    const RenderedFrame frame = noiseFrame(512, 512);
    std::optional<platform::Bytes> png = encodePNG(frame);
    ASSERT_TRUE(png.has_value());
    std::string fault;
    std::optional<StrictPng> decoded = readStrictly(*png, fault);
    ASSERT_TRUE(decoded.has_value()) << fault;
    std::set<int> pairs;
    for (int y = 0; y < decoded->height; ++y) {
        for (int x = 0; x < decoded->width; ++x) {
            const std::uint8_t* got = &decoded->pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(decoded->width) + static_cast<std::size_t>(x)) * 4];
            const PixelRGBA want = frame.pixel(x, y);
            ASSERT_EQ(got[3], want.alpha) << x << "," << y;
            const int values[3] = {want.red, want.green, want.blue};
            for (int channel = 0; channel < 3; ++channel) {
                const int straight = want.alpha == 0 ? 0 : std::min(255, (values[channel] * 255 + want.alpha / 2) / want.alpha);
                ASSERT_EQ(got[channel], straight) << x << "," << y << " channel " << channel;
                pairs.insert(want.alpha * 256 + values[channel]);
            }
        }
    }
    EXPECT_GT(pairs.size(), 20000u);
}

// Every pair of alpha and channel value (the impossible ones, a value above its alpha, included),
// amid opaque pixels in stretches of changing length, so that each 32-byte step of the encoder
// meets opaque and translucent pixels at every offset; the width leaves a few pixels after the
// last whole step. The red, green and blue values differ, to show the byte order.
TEST(PngEncoding, EveryAlphaAndValueComesOutExactlyAmidOpaquePixels) {
    constexpr int width = 45, pairs = 256 * 256;
    constexpr int height = (pairs * 2 + width - 1) / width;
    RenderedFrame frame = sampleFrame(height, 1, width);
    cairo_surface_t* surface = frame.surface();
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    int pair = 0, opaqueLeft = 0, translucentLeft = 1, stretch = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            if (opaqueLeft > 0 || pair >= pairs) {
                --opaqueLeft;
                pixel = 0xff000000u | static_cast<std::uint32_t>(x * 5) << 16 | static_cast<std::uint32_t>(y & 0xff) << 8 | 0x5a;
            } else {
                const auto alpha = static_cast<std::uint32_t>(pair >> 8), value = static_cast<std::uint32_t>(pair & 0xff);
                pixel = alpha << 24 | value << 16 | (255 - value) << 8 | (value ^ 0x55);
                ++pair;
                if (--translucentLeft == 0) {
                    ++stretch;
                    opaqueLeft = stretch % 11;
                    translucentLeft = 1 + stretch % 13;
                }
            }
            std::memcpy(data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, &pixel, 4);
        }
    }
    ASSERT_EQ(pair, pairs);
    cairo_surface_mark_dirty(surface);

    std::optional<platform::Bytes> png = encodePNG(frame);
    ASSERT_TRUE(png.has_value());
    std::string fault;
    std::optional<StrictPng> decoded = readStrictly(*png, fault);
    ASSERT_TRUE(decoded.has_value()) << fault;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
            const std::uint32_t alpha = pixel >> 24;
            const std::uint8_t* got = &decoded->pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
            ASSERT_EQ(got[3], alpha) << x << "," << y;
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t value = (pixel >> (16 - 8 * channel)) & 0xff;
                const std::uint32_t straight = alpha == 0 ? 0 : std::min(255u, (value * 255 + alpha / 2) / alpha);
                ASSERT_EQ(got[channel], straight) << x << "," << y << " channel " << channel;
            }
        }
    }
}

TEST(PngEncoding, EmptyFrameGivesNothing) { EXPECT_FALSE(encodePNG(RenderedFrame()).has_value()); }

TEST(PngEncoding, WritesTheEncodedFileAndLeavesNothingBehindOnFailure) {
    orvel::testing::TemporaryDirectory directory;
    RenderedFrame frame = sampleFrame(20, 2, 30);
    const auto path = directory.path() / "frame.png";
    ASSERT_TRUE(writePNG(frame, path.string()));
    std::ifstream file(path, std::ios::binary);
    // The stream buffer iterator reads raw bytes; a formatted read would skip those that look like
    // white space.
    const platform::Bytes written{std::istreambuf_iterator<char>(file), {}};
    // Encoding the same frame a second time must give identical bytes, so the output may not
    // depend on how the work was divided.
    EXPECT_EQ(std::optional(written), encodePNG(frame));

    const auto missing = directory.path() / "no-such-directory" / "frame.png";
    // The parent directory does not exist, so the file cannot be created and writePNG has to
    // report it.
    EXPECT_FALSE(writePNG(frame, missing.string()));
    EXPECT_FALSE(writePNG(RenderedFrame(), path.string()));
    // Exactly one entry may remain, the frame.png of the first call. A temporary file left by any
    // of the three calls would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

}  // namespace
}  // namespace orvel::ui
