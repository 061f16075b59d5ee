#pragma once
// The body every image fuzzer shares: the input, given its container's signature when it does not
// start with one, goes through everything the widget does with artwork bytes. Seeds are in
// fuzz/corpus/<name>/; for example:
//
//     CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVEL_FUZZ=ON -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCHMARKS=OFF
//     cmake --build build/fuzz --target jpeg_image_fuzzer
//     mkdir -p fuzz/corpus-jpeg_image
//     build/fuzz/fuzz/jpeg_image_fuzzer -max_total_time=180 -rss_limit_mb=2560 fuzz/corpus-jpeg_image fuzz/corpus/jpeg_image
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "artwork/artwork_palette.h"
#include "platform/image/image_source.h"
#include "platform/image/remembered_images.h"

namespace orvel::fuzzing {

// Full decodes beyond this many pixels are skipped to keep the fuzzer fast; the reduced paths
// (which read the whole image too) still run at any size.
inline constexpr std::int64_t fullDecodePixelBudget = 4'000'000;

inline std::vector<std::uint8_t> withSignature(const std::uint8_t* data, std::size_t size, std::string_view signature) {
    std::vector<std::uint8_t> bytes;
    if (size < signature.size() || std::string_view(reinterpret_cast<const char*>(data), signature.size()) != signature) {
        bytes.assign(signature.begin(), signature.end());
    }
    bytes.insert(bytes.end(), data, data + size);
    return bytes;
}

inline void exerciseImageBytes(std::span<const std::uint8_t> bytes) {
    if (const std::optional<platform::ImageSource> source = platform::createImageSource(bytes)) {
        if (static_cast<std::int64_t>(source->size.width) * source->size.height <= fullDecodePixelBudget) {
            if (std::optional<platform::DecodedImage> image = platform::decodeFullImage(*source)) {
                std::vector<std::uint8_t> target(20 * 20 * 4, 0);
                platform::drawImageStretched(*image, target, 20, 20, 80);
                platform::convertToCairoArgb32(*image);
            }
        }
        (void)platform::decodeThumbnail(*source);
        (void)platform::decodeImageWithin(*source, 128);
    }
    // The widget's own path: the remembered decode at the drawn size, then the palette from it.
    (void)platform::rememberedImage(bytes);
    (void)extractArtworkPalette(bytes);
    platform::forgetRememberedImages();
}

}  // namespace orvel::fuzzing
