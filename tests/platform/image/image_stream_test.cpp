/*
 * Checks that decoding a picture from an ImageStream gives the same result as decoding it from its
 * complete bytes. Helpers build noisy test pictures, encode them, and rearrange or damage PNG
 * chunks; decodeStreamed then feeds the bytes through a descriptor while decodeWhole supplies the
 * reference. The parameterised test joins the two, running one list of named cases at two sizes
 * and through two kinds of descriptor. Two further tests look at the stream itself: its
 * fingerprint after a full read, and the state it ends in around its byte limit.
 */
#include "platform/image/image_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image_encoders.h"
#include "platform/image/image_source.h"

namespace orvel::platform {
namespace {

using testing::TestImage;

// Smooth gradients under a hash of noise, so that each reduced pixel averages different values
// and a decode that lost or repeated a row or a piece would show.
TestImage noisyPicture(int width, int height) {
    TestImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The shift keeps the top 5 of 32 bits, so the noise lies between 0 and 31. The
            // unsigned products wrap by definition, which makes the pattern the same on each run.
            const unsigned noise = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 27;
            // The first two samples peak at 199 + 31 = 230, so the narrowing casts cut nothing
            // off. The fourth stays between 249 and 255, so the picture is almost but not entirely
            // opaque.
            image.at(x, y) = {static_cast<std::uint8_t>(x * 200 / width + noise), static_cast<std::uint8_t>(y * 200 / height + noise),
                              static_cast<std::uint8_t>(100 + (x ^ y) % 50), static_cast<std::uint8_t>(255 - (x + y) % 7)};
        }
    }
    return image;
}

// An Adam7-interlaced PNG of 8-bit RGBA, from libspng's encoder.
Bytes encodeInterlacedPng(const TestImage& image) {
    // The encoder is handed a bare pointer into this vector, so it has to live until
    // finishPngEncoding returns.
    const std::vector<std::uint8_t> samples = testing::straightRgba(image);
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    header.interlace_method = SPNG_INTERLACE_ADAM7;
    spng_set_ihdr(context, &header);
    return testing::finishPngEncoding(context, samples.data(), samples.size());
}

// An indexed PNG of 64 colours, some of them partly transparent (libspng's own conversion path).
Bytes encodeIndexedPng(int width, int height) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
        // Blocks 7 pixels wide and 5 high share an index, one byte per pixel to match the bit
        // depth of 8. The remainder keeps each index within the 64 palette entries set below.
        for (int x = 0; x < width; ++x) indices.push_back(static_cast<std::uint8_t>((x / 7 + y / 5) % 64));
    }
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(context, &header);
    spng_plte palette{};
    palette.n_entries = 64;
    spng_trns transparency{};
    transparency.n_type3_entries = 64;
    for (std::uint32_t index = 0; index < 64; ++index) {
        // For index 63 this gives 252, 66 and 441 % 256 = 185, so the values fit a byte. Alpha is
        // not set here, because a PNG palette holds colour only and carries its transparency in a
        // separate table.
        palette.entries[index] = {static_cast<std::uint8_t>(index * 4), static_cast<std::uint8_t>(255 - index * 3),
                                  static_cast<std::uint8_t>(index * 7 % 256), 0};
        // Every third entry, starting at 0, is half transparent; the others are opaque.
        transparency.type3_alpha[index] = static_cast<std::uint8_t>(index % 3 == 0 ? 128 : 255);
    }
    spng_set_plte(context, &palette);
    spng_set_trns(context, &transparency);
    return testing::finishPngEncoding(context, indices.data(), indices.size());
}

std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t offset) {
    // Each byte is widened before it is shifted, so a high first byte cannot overflow a signed
    // int. The bytes 00 00 03 09 give 3 * 256 + 9 = 777. Nothing checks the range: the caller must
    // make sure that four bytes exist at the offset, as the chunk loops do by requiring 12.
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) | (std::uint32_t{bytes[offset + 2]} << 8) |
           bytes[offset + 3];
}

// The same PNG with its image data cut into IDAT chunks of `chunkSize` bytes, so that chunks
// (and their CRCs) fall across the stream's buffers, and `trailing` bytes after the compressed
// data (which decoders stop before).
Bytes withImageDataChunksOf(const Bytes& png, std::size_t chunkSize, std::size_t trailing = 0) {
    // The first 8 bytes are the PNG signature, which belongs to no chunk and is copied as it
    // stands.
    Bytes before(png.begin(), png.begin() + 8), data, after;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so even an empty one
    // takes 12 bytes. The length counts the data alone.
    for (std::size_t position = 8; position + 12 <= png.size();) {
        const std::size_t length = bigEndianAt(png, position);
        const bool imageData = std::equal(png.begin() + static_cast<std::ptrdiff_t>(position + 4),
                                          png.begin() + static_cast<std::ptrdiff_t>(position + 8), "IDAT");
        const auto chunk = png.begin() + static_cast<std::ptrdiff_t>(position);
        if (imageData) {
            // Only the payload is collected, since the old lengths and CRCs do not fit the new
            // cuts. Other chunks are copied whole, to `before` until some image data has been seen
            // and to `after` from then on, which keeps the header in front and the end chunk last.
            data.insert(data.end(), chunk + 8, chunk + 8 + static_cast<std::ptrdiff_t>(length));
        } else {
            (data.empty() ? before : after).insert((data.empty() ? before : after).end(), chunk, chunk + 12 + static_cast<std::ptrdiff_t>(length));
        }
        position += 12 + length;
    }
    // The filler joins the payload before it is cut, so it ends up inside IDAT chunks whose CRCs
    // cover it, not between chunks.
    data.insert(data.end(), trailing, 0x33);
    Bytes out = before;
    // With 12000 bytes and a chunkSize of 5000 the pieces are 5000, 5000 and 2000 long. chunkSize
    // must be above zero, or the offset would never advance.
    for (std::size_t offset = 0; offset < data.size(); offset += chunkSize) {
        const std::vector<std::uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                              data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), offset + chunkSize)));
        testing::png_writer_detail::appendChunk(out, "IDAT", piece);
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

// The offset of the CRC of the last IDAT chunk.
std::size_t lastImageDataCrc(const Bytes& png) {
    std::size_t found = 0;
    for (std::size_t position = 8; position + 12 <= png.size(); position += 12 + bigEndianAt(png, position)) {
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(position + 4), png.begin() + static_cast<std::ptrdiff_t>(position + 8), "IDAT")) {
            // Later matches overwrite earlier ones, so the last chunk wins. An IDAT chunk at
            // offset 33 with 777 bytes of data has its CRC at 33 + 8 + 777 = 818. The result stays
            // 0 if there is no such chunk.
            found = position + 8 + bigEndianAt(png, position);
        }
    }
    return found;
}

enum class Delivery { file, pipeInSmallPieces };

// Decodes `bytes` as a stream: from a file, or from a pipe that a writer fills 1000 bytes at a
// time (so reads come back short and in odd sizes). The stream is read to its end afterwards.
std::optional<DecodedImage> decodeStreamed(const Bytes& bytes, Delivery delivery, int longestSide,
                                           BytesFingerprint* fingerprint = nullptr) {
    // The pipe is made for both deliveries. The file case closes its two ends and puts the file's
    // descriptor in ends[0], so the decoding below is the same for both.
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    std::thread writer;
    if (delivery == Delivery::file) {
        // mkstemp replaces the X characters in place, so the name has to be a writable string.
        std::string name = (std::filesystem::temp_directory_path() / "orvel-stream-XXXXXX").string();
        const int file = ::mkstemp(name.data());
        // A short write counts as a failure. The file is unlinked straight away but stays readable
        // through its descriptor, and it must be rewound because writing left the offset at its
        // end.
        const bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(ends[0]);
        ::close(ends[1]);
        ::unlink(name.c_str());
        if (!written) return std::nullopt;
        ::lseek(file, 0, SEEK_SET);
        ends[0] = file;
    } else {
        // A pipe holds a limited amount, so writing everything before reading could block for
        // good; hence a second thread. It closes the write end when done, which is how the reader
        // sees the end of the data. `bytes` is captured by reference, which holds because the
        // thread is joined before the function returns.
        writer = std::thread([&bytes, descriptor = ends[1]] {
            for (std::size_t offset = 0; offset < bytes.size(); offset += 1000) {
                const std::size_t count = std::min<std::size_t>(1000, bytes.size() - offset);
                if (::write(descriptor, bytes.data() + offset, count) != static_cast<ssize_t>(count)) break;
            }
            ::close(descriptor);
        });
    }
    std::optional<DecodedImage> image;
    {
        // The stream is gone before its descriptor is closed below; closing is left to the caller.
        // Reading to the end also lets the writer finish while the pipe still has a reader, and it
        // has to come before the fingerprint is taken so that the bytes the decoder left are
        // counted.
        ImageStream stream(ends[0]);
        image = decodeImageWithin(stream, longestSide);
        stream.readToEnd();
        if (fingerprint) *fingerprint = stream.fingerprint();
    }
    ::close(ends[0]);
    // Only the pipe case started a thread. Destroying one that is still joinable would end the
    // process.
    if (writer.joinable()) writer.join();
    return image;
}

// The reference result. It is empty both when no source can be made from the bytes and when the
// decode fails.
std::optional<DecodedImage> decodeWhole(const Bytes& bytes, int longestSide) {
    const std::optional<ImageSource> source = createImageSource(bytes);
    if (!source) return std::nullopt;
    return decodeImageWithin(*source, longestSide);
}

// `bytes` is a function so that a picture is encoded when its test runs, not when the cases are
// registered. `decodes` says whether the whole bytes are expected to give a picture.
struct StreamCase {
    std::string name;
    std::function<Bytes()> bytes;
    bool decodes = true;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be shown as
// a dump of the object's raw bytes.
void PrintTo(const StreamCase& testCase, std::ostream* out) { *out << testCase.name; }

class StreamedDecoding : public ::testing::TestWithParam<StreamCase> {};

// Pixel for pixel what the bytes give, whichever way the stream is read, at the palette's size
// and at a larger one.
TEST_P(StreamedDecoding, GivesWhatTheWholeBytesGive) {
    const Bytes bytes = GetParam().bytes();
    // An empty input would let the cases that expect no picture pass for the wrong reason.
    ASSERT_FALSE(bytes.empty());
    for (const int longestSide : {thumbnailMaximumPixelSize, 300}) {
        SCOPED_TRACE(longestSide);
        const std::optional<DecodedImage> expected = decodeWhole(bytes, longestSide);
        // Without this check, two decodes that both failed would compare as equal and the case
        // would pass.
        EXPECT_EQ(expected.has_value(), GetParam().decodes);
        for (const Delivery delivery : {Delivery::file, Delivery::pipeInSmallPieces}) {
            const std::optional<DecodedImage> streamed = decodeStreamed(bytes, delivery, longestSide);
            EXPECT_EQ(streamed, expected) << (delivery == Delivery::file ? "from a file" : "from a pipe");
        }
    }
}

Bytes truncated(Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// A final `false` marks input that must give no picture. The truncated JPEGs lack it while the
// truncated PNG has it: half a JPEG is still expected to decode, and the streamed result must then
// match the partial picture too.
INSTANTIATE_TEST_SUITE_P(
    Pictures, StreamedDecoding,
    ::testing::Values(
        StreamCase{"png rgba", [] { return testing::encodePngAs(noisyPicture(640, 480), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8); }},
        StreamCase{"png rgb 16-bit", [] { return testing::encodePngAs(noisyPicture(301, 517), SPNG_COLOR_TYPE_TRUECOLOR, 16, 0x5A); }},
        StreamCase{"png grey", [] { return testing::encodePngAs(noisyPicture(1200, 90), SPNG_COLOR_TYPE_GRAYSCALE, 8); }},
        StreamCase{"png stored blocks", [] { return testing::encodePng(noisyPicture(700, 700)); }},
        StreamCase{"png smaller than asked", [] { return testing::encodePngAs(noisyPicture(40, 30), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8); }},
        StreamCase{"png indexed with transparency", [] { return encodeIndexedPng(450, 380); }},
        StreamCase{"png interlaced", [] { return encodeInterlacedPng(noisyPicture(500, 333)); }},
        StreamCase{"png in many small chunks",
                   [] { return withImageDataChunksOf(testing::encodePngAs(noisyPicture(400, 400), SPNG_COLOR_TYPE_TRUECOLOR, 8), 777); }},
        StreamCase{"png with bytes after its end",
                   [] {
                       Bytes png = testing::encodePngAs(noisyPicture(200, 100), SPNG_COLOR_TYPE_TRUECOLOR, 8);
                       png.insert(png.end(), 100000, 0x42);
                       return png;
                   }},
        StreamCase{"png truncated", [] { return truncated(testing::encodePngAs(noisyPicture(640, 480), SPNG_COLOR_TYPE_TRUECOLOR, 8)); }, false},
        StreamCase{"png with a damaged last chunk",
                   [] {
                       Bytes png = withImageDataChunksOf(testing::encodePngAs(noisyPicture(400, 400), SPNG_COLOR_TYPE_TRUECOLOR, 8), 5000);
                       // Flipping one bit of the stored CRC leaves the compressed data intact, so
                       // only a decoder that compares the checksum can notice.
                       png[lastImageDataCrc(png)] ^= 1;
                       return png;
                   },
                   false},
        // The rows end before the chunk does, so its CRC is compared only after them.
        StreamCase{"png with a damaged chunk the rows end in",
                   [] {
                       // If the compressed data took 12300 bytes, the 1000 of filler would make
                       // the last chunk 3300 long, with the rows ending 2300 bytes into it.
                       Bytes png = withImageDataChunksOf(testing::encodePngAs(noisyPicture(400, 400), SPNG_COLOR_TYPE_TRUECOLOR, 8), 5000, 1000);
                       png[lastImageDataCrc(png)] ^= 1;
                       return png;
                   },
                   false},
        StreamCase{"jpeg 4:4:4", [] { return testing::encodeJpeg(noisyPicture(640, 640), 90, TJSAMP_444); }},
        StreamCase{"jpeg 4:2:0", [] { return testing::encodeJpeg(noisyPicture(1001, 703), 80, TJSAMP_420); }},
        StreamCase{"jpeg grey", [] { return testing::encodeJpeg(noisyPicture(333, 250), 85, TJSAMP_GRAY); }},
        StreamCase{"jpeg small", [] { return testing::encodeJpeg(noisyPicture(30, 20), 95); }},
        StreamCase{"jpeg progressive", [] { return testing::encodeJpeg(noisyPicture(900, 600), 90, TJSAMP_420, TJFLAG_PROGRESSIVE); }},
        StreamCase{"jpeg truncated", [] { return truncated(testing::encodeJpeg(noisyPicture(640, 640), 90)); }},
        StreamCase{"jpeg progressive truncated",
                   [] { return truncated(testing::encodeJpeg(noisyPicture(640, 640), 90, TJSAMP_420, TJFLAG_PROGRESSIVE)); }},
        StreamCase{"webp", [] { return testing::encodeWebpLossless(noisyPicture(200, 150)); }},
        StreamCase{"gif", [] { return testing::encodeGif(noisyPicture(120, 90)); }},
        StreamCase{"not an image", [] { return bytesFromText("just some text, long enough to be looked at"); }, false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "png rgb 16-bit"
        // becomes "png_rgb_16_bit". Names must still differ after the replacement.
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(ImageStream, FingerprintsEveryByteWhateverTheDecodeRead) {
    Bytes png = testing::encodePngAs(noisyPicture(100, 100), SPNG_COLOR_TYPE_TRUECOLOR, 8);
    png.insert(png.end(), 3 * ImageStream::bufferSize, 0x17);  // read only by readToEnd
    for (const Delivery delivery : {Delivery::file, Delivery::pipeInSmallPieces}) {
        BytesFingerprint fingerprint;
        ASSERT_TRUE(decodeStreamed(png, delivery, thumbnailMaximumPixelSize, &fingerprint));
        // The expected value covers the picture and the tail together, so a fingerprint of only
        // what the decoder consumed would not match.
        EXPECT_EQ(fingerprint, fingerprintOf(png));
    }
}

TEST(ImageStream, StopsAtItsLimit) {
    const Bytes png = testing::encodePngAs(noisyPicture(300, 300), SPNG_COLOR_TYPE_TRUECOLOR, 8);
    std::string name = (std::filesystem::temp_directory_path() / "orvel-stream-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    ASSERT_GE(file, 0);
    ::unlink(name.c_str());
    ASSERT_EQ(::write(file, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    // The two limits sit on either side of the boundary: one byte short must end as tooLarge,
    // while a limit equal to the size still counts as a normal end. Both rounds share one
    // descriptor, so it is rewound before each.
    for (const std::size_t limit : {png.size() - 1, png.size()}) {
        ::lseek(file, 0, SEEK_SET);
        ImageStream stream(file, limit);
        // The decoded picture is ignored, because only the state after the full read matters here.
        decodeImageWithin(stream, thumbnailMaximumPixelSize);
        stream.readToEnd();
        EXPECT_EQ(stream.state(), limit < png.size() ? ImageStreamState::tooLarge : ImageStreamState::ended) << limit;
    }
    ::close(file);
}

}  // namespace
}  // namespace orvel::platform
