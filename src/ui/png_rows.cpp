#include "ui/png_rows.h"

#include "platform/system/processor_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace orvel::ui {
namespace {

// PNG stores straight (not premultiplied) colour; Cairo keeps each pixel as a premultiplied
// native-endian 0xAARRGGBB word. Each channel's straight value by alpha and premultiplied value,
// (value × 255 + alpha / 2) / alpha at most 255: a look-up costs less than a division or its
// reciprocal's multiplication, and the rows of the few alphas a frame has stay in the cache.
constexpr std::array<std::uint8_t, 256 * 256> straightChannels = [] {
    std::array<std::uint8_t, 256 * 256> table{};
    for (unsigned alpha = 1; alpha < 256; ++alpha) {
        for (unsigned value = 0; value < 256; ++value) {
            table[alpha * 256 + value] = static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
        }
    }
    return table;
}();

// The row's pixels as the file has them, four bytes R G B A each: opaque ones by swapping the red
// and blue bytes of whole words (which vectorises), then the few translucent ones divided out.
void straightRow(const std::uint8_t* source, int width, std::uint8_t* out) {
    std::uint32_t allAlpha = 0xff000000u;
    if constexpr (std::endian::native == std::endian::little) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
            allAlpha &= pixel;
            const std::uint32_t word = (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
            std::memcpy(out + static_cast<std::size_t>(x) * 4, &word, 4);
        }
        if (allAlpha == 0xff000000u) return;
    }
    // Opaque and translucent stretches alternate along a row: groups found opaque whole are
    // passed over without a branch a pixel, which the processor would often mispredict.
    constexpr int group = 8;
    for (int start = 0; start < width; start += group) {
        const int end = std::min(width, start + group);
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t groupAlpha = 0xff000000u;
            for (int x = start; x < end; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
                groupAlpha &= pixel;
            }
            if ((groupAlpha & 0xff000000u) == 0xff000000u) continue;  // already in place
        }
        // An opaque pixel's row of the table gives its values back as they are.
        for (int x = start; x < end; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + static_cast<std::size_t>(x) * 4, 4);
            const std::uint8_t* channels = straightChannels.data() + (pixel >> 24) * 256;
            std::uint8_t* target = out + static_cast<std::size_t>(x) * 4;
            target[0] = channels[(pixel >> 16) & 0xff];
            target[1] = channels[(pixel >> 8) & 0xff];
            target[2] = channels[pixel & 0xff];
            target[3] = static_cast<std::uint8_t>(pixel >> 24);
        }
    }
}

// One row with its filter byte: the Sub filter, each byte minus the one 4 bytes before it.
// `straightPixels` has room for the row's pixels.
void portableFilterRow(const std::uint8_t* source, int width, std::uint8_t* straightPixels, std::uint8_t* out) {
    straightRow(source, width, straightPixels);
    out[0] = 1;
    const std::size_t bytes = static_cast<std::size_t>(width) * 4;
    for (std::size_t index = 0; index < std::min<std::size_t>(4, bytes); ++index) out[1 + index] = straightPixels[index];
    for (std::size_t index = 4; index < bytes; ++index) {
        out[1 + index] = static_cast<std::uint8_t>(straightPixels[index] - straightPixels[index - 4]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Rows with AVX2, eight pixels a step, read once: straight colour, then the filter against the
// pixel before each. Eight opaque pixels are only a byte reorder (below); others are divided out in single
// precision: (value × 255 + alpha / 2) / alpha, correctly rounded, is either whole or at least
// 1 / alpha short of the next whole number, far more than the rounding of quotients up to 256, so
// truncated it is exactly the integer quotient the table holds (larger ones end as 255 either way).
__attribute__((target("avx2"), noinline)) __m256i dividedEight(__m256i reordered) {
    const __m128i low = _mm256_castsi256_si128(reordered), high = _mm256_extracti128_si256(reordered, 1);
    const __m128i pairs[4] = {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)};
    __m256i quotients[4];
    const __m256i zero = _mm256_setzero_si256(), largest = _mm256_set1_epi32(255);
    for (std::size_t pair = 0; pair < 4; ++pair) {
        const __m256i values = _mm256_cvtepu8_epi32(pairs[pair]);  // two pixels' channels
        const __m256i alphas = _mm256_shuffle_epi32(values, 0xff);
        const __m256i scaled = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(values, 8), values), _mm256_srli_epi32(alphas, 1));
        __m256i quotient = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(scaled), _mm256_cvtepi32_ps(alphas)));
        quotient = _mm256_min_epu32(quotient, largest);
        quotient = _mm256_andnot_si256(_mm256_cmpeq_epi32(alphas, zero), quotient);  // transparent: all zero
        quotients[pair] = _mm256_blend_epi32(quotient, alphas, 0x88);                // alpha as it is
    }
    // The packs work within each half: pixels come out as 0 2 4 6 | 1 3 5 7.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(quotients[0], quotients[1]),
                                               _mm256_packus_epi32(quotients[2], quotients[3]));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Taken inline for the opaque stretches, most of a frame; the division is called only when needed.
__attribute__((target("avx2"), always_inline)) inline __m256i straightEight(__m256i pixels) {
    const __m256i toRGBA = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                            2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i reordered = _mm256_shuffle_epi8(pixels, toRGBA);
    if (_mm256_testc_si256(pixels, _mm256_set1_epi32(static_cast<int>(0xff000000u)))) [[likely]] return reordered;
    return dividedEight(reordered);
}

// The eight pixels, straight, less the pixel before each (the last of `before` for the first).
__attribute__((target("avx2"))) __m256i filteredEight(__m256i straight, __m256i before) {
    const __m256i shifted = _mm256_alignr_epi8(straight, _mm256_permute2x128_si256(before, straight, 0x21), 12);
    return _mm256_sub_epi8(straight, shifted);
}

__attribute__((target("avx2"))) void wideFilterRow(const std::uint8_t* source, int width, std::uint8_t* out) {
    out[0] = 1;
    ++out;
    const auto pixels = static_cast<std::size_t>(width);
    __m256i before = _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const __m256i straight = straightEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x * 4)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), filteredEight(straight, before));
        before = straight;
    }
    if (x == pixels) return;
    // The last few pixels padded with transparent ones, which come out as zeros and are not kept.
    alignas(32) std::array<std::uint8_t, 32> last{};
    std::memcpy(last.data(), source + x * 4, (pixels - x) * 4);
    const __m256i straight = straightEight(_mm256_load_si256(reinterpret_cast<const __m256i*>(last.data())));
    _mm256_store_si256(reinterpret_cast<__m256i*>(last.data()), filteredEight(straight, before));
    std::memcpy(out + x * 4, last.data(), (pixels - x) * 4);
}

const bool hasWideRows = platform::processorHasAvx2();
#endif

}  // namespace

void filterRow(const std::uint8_t* source, int width, std::uint8_t* straightPixels, std::uint8_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasWideRows) return wideFilterRow(source, width, out);
#endif
    portableFilterRow(source, width, straightPixels, out);
}

void filterRowPortably(const std::uint8_t* source, int width, std::uint8_t* straightPixels, std::uint8_t* out) {
    portableFilterRow(source, width, straightPixels, out);
}

}  // namespace orvel::ui
