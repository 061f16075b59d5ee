// In-process times for the palette of one PNG file beside the decodes it is measured against:
//   png_palette_floor FILE [REPETITIONS]
// prints one line per measure, the fastest of the repetitions in milliseconds: libpng's and
// libspng's whole decodes to RGBA8, libspng's streaming decode (rows one at a time to RGBA8,
// discarded), and our bytes to palette (nothing remembered from the run before). Built by png_palette_measure.py against the
// image and artwork libraries of a Release build.
#include <png.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "artwork/artwork_palette.h"
#include "platform/image/remembered_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool libpngWhole(const Bytes& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    const bool done = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return done;
}

bool spngWhole(const Bytes& bytes) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.data(), bytes.size());
    std::size_t size = 0;
    bool done = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0;
    if (done) {
        Bytes pixels(size);
        done = spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(context);
    return done;
}

bool spngStreaming(const Bytes& bytes) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.data(), bytes.size());
    spng_ihdr header{};
    bool done = spng_get_ihdr(context, &header) == 0 &&
                spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) == 0;
    Bytes row(static_cast<std::size_t>(header.width) * 4);
    int status = 0;
    while (done && (status = spng_decode_row(context, row.data(), row.size())) == 0) {
    }
    done = done && status == SPNG_EOI;
    spng_ctx_free(context);
    return done;
}

bool palette(const Bytes& bytes) { return orvel::extractArtworkPalette(bytes).has_value(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: png_palette_floor FILE [REPETITIONS]\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::pair<const char*, std::function<bool(const Bytes&)>> measures[] = {
        {"libpng whole decode", libpngWhole},
        {"libspng whole decode", spngWhole},
        {"libspng streaming decode", spngStreaming},
        {"orvel bytes to palette", palette},
    };
    for (const auto& [name, measure] : measures) {
        double fastest = 1e300;
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            orvel::platform::forgetRememberedImages();  // every run decodes
            const auto started = std::chrono::steady_clock::now();
            if (!measure(bytes)) {
                std::fprintf(stderr, "png_palette_floor: %s failed on %s\n", name, argv[1]);
                return 1;
            }
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        std::printf("%s\t%.2f\n", name, fastest);
    }
    return 0;
}
