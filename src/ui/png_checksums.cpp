#include "ui/png_checksums.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace orvel::ui {
namespace {

// Adler-32 of `size` bytes continuing `adler`, a block of 32 bytes at a time: over a block, the
// second sum gains the block's length times the first sum so far plus each byte weighted by how
// many sums it enters. zlib's one byte at a time costs several times more.
constexpr std::uint32_t adlerBase = 65521;
constexpr std::size_t adlerBlock = 32;
constexpr std::size_t adlerBlocksBeforeReducing = 5536 / adlerBlock;  // sums stay below 2^32 (zlib's bound, 5552)

// The bytes after the last whole block, one at a time, and the two sums put together.
uLong finishAdler32(std::uint32_t first, std::uint32_t second, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) {
        first += bytes[at];
        second += first;
    }
    return static_cast<uLong>((second % adlerBase) << 16 | (first % adlerBase));
}

// In a form that vectorises (16 bytes a step with SSE2).
uLong portableAdler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t first = adler & 0xffff, second = (adler >> 16) & 0xffff;
    while (size >= adlerBlock) {
        const std::size_t blocks = std::min(size / adlerBlock, adlerBlocksBeforeReducing);
        for (std::size_t index = 0; index < blocks; ++index, bytes += adlerBlock) {
            std::uint32_t sum = 0, weighted = 0;
            for (std::size_t at = 0; at < adlerBlock; ++at) {
                sum += bytes[at];
                weighted += static_cast<std::uint32_t>(adlerBlock - at) * bytes[at];
            }
            second += static_cast<std::uint32_t>(adlerBlock) * first + weighted;
            first += sum;
        }
        size -= blocks * adlerBlock;
        first %= adlerBase;
        second %= adlerBase;
    }
    return finishAdler32(first, second, bytes, size);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums with AVX2, a block a step: each step adds the bytes (their absolute differences
// from zero, four sums of eight) to the first sums and their weights 32 down to 1 to the second,
// and keeps the first sums as they were before it, which count 32 times each in the second.
__attribute__((target("avx2"))) std::uint32_t total(__m256i lanes) {
    const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const __m128i quarter = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xb1))));
}

__attribute__((target("avx2"))) uLong wideAdler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size) {
    static_assert(adlerBlock == 32, "one AVX2 register a block");
    std::uint32_t first = adler & 0xffff, second = (adler >> 16) & 0xffff;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (size >= adlerBlock) {
        const std::size_t blocks = std::min(size / adlerBlock, adlerBlocksBeforeReducing);
        __m256i firstSums = zero, secondSums = zero, firstBefore = zero;
        for (std::size_t index = 0; index < blocks; ++index, bytes += adlerBlock) {
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
            firstBefore = _mm256_add_epi32(firstBefore, firstSums);
            firstSums = _mm256_add_epi32(firstSums, _mm256_sad_epu8(data, zero));
            secondSums = _mm256_add_epi32(secondSums, _mm256_madd_epi16(_mm256_maddubs_epi16(data, weights), ones));
        }
        // Every sum below stays under 2^32: the same bound as the scalar form's.
        second += static_cast<std::uint32_t>(blocks * adlerBlock) * first + total(secondSums) + 32 * total(firstBefore);
        first += total(firstSums);
        size -= blocks * adlerBlock;
        first %= adlerBase;
        second %= adlerBase;
    }
    return finishAdler32(first, second, bytes, size);
}

// CRC-32 by folding, as Intel's paper on carry-less multiplication describes (in the
// bit-reflected domain of zlib's CRC): four 16-byte lanes are multiplied on by x^(512±32)
// modulo the polynomial and the next 64 bytes added, then folded into one lane, which a Barrett
// reduction brings down to 32 bits. zlib 1.2.13's tables take about 4 instructions a byte.
constexpr std::size_t foldBlock = 64;

__m128i load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The lane's two halves multiplied on by their constants, and the next 16 bytes added.
__attribute__((target("pclmul"))) __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldedCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    __m128i lanes[4] = {_mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc))), load(bytes + 16), load(bytes + 32),
                        load(bytes + 48)};
    bytes += foldBlock;
    size -= foldBlock;
    const __m128i byFour = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    for (; size >= foldBlock; bytes += foldBlock, size -= foldBlock) {
        for (int lane = 0; lane < 4; ++lane) lanes[lane] = fold(lanes[lane], byFour, load(bytes + 16 * lane));
    }
    const __m128i byOne = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i folded = fold(lanes[0], byOne, lanes[1]);
    folded = fold(folded, byOne, lanes[2]);
    folded = fold(folded, byOne, lanes[3]);
    for (; size >= 16; bytes += 16, size -= 16) folded = fold(folded, byOne, load(bytes));

    // 128 bits to 64, then 64 to 32.
    const __m128i lowWords = _mm_setr_epi32(~0, 0, ~0, 0);
    folded = _mm_xor_si128(_mm_srli_si128(folded, 8), _mm_clmulepi64_si128(folded, byOne, 0x10));
    const __m128i byFive = _mm_set_epi64x(0, 0x0163cd6124);
    folded = _mm_xor_si128(_mm_srli_si128(folded, 4), _mm_clmulepi64_si128(_mm_and_si128(folded, lowWords), byFive, 0x00));
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(folded, lowWords), barrett, 0x10), lowWords);
    folded = _mm_xor_si128(folded, _mm_clmulepi64_si128(quotient, barrett, 0x00));
    return static_cast<std::uint32_t>(_mm_extract_epi32(folded, 1));
}

const bool hasWideAdler = [] {
    __builtin_cpu_init();  // may run before the library's own initialisation
    return __builtin_cpu_supports("avx2") != 0;
}();

const bool hasFoldedCrc = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("sse4.1") != 0;
}();
#endif

}  // namespace

uLong adler32Of(uLong adler, const std::uint8_t* bytes, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasWideAdler) return wideAdler32Of(adler, bytes, size);
#endif
    return portableAdler32Of(adler, bytes, size);
}

uLong adler32OfPortably(uLong adler, const std::uint8_t* bytes, std::size_t size) { return portableAdler32Of(adler, bytes, size); }

uLong crc32Of(uLong crc, const std::uint8_t* bytes, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasFoldedCrc && size >= foldBlock) {
        // Whole 16-byte steps folded; zlib takes the rest.
        const std::size_t folded = size & ~std::size_t{15};
        crc = ~foldedCrc32(~static_cast<std::uint32_t>(crc), bytes, folded);
        bytes += folded;
        size -= folded;
    }
#endif
    return crc32_z(crc, bytes, size);
}

}  // namespace orvel::ui
