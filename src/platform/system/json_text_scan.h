#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The two scans that the JSON reader and writer share: the plain run of a string, and one
// multi-byte UTF-8 sequence.
namespace orvel::json {

using Byte = unsigned char;

inline bool isStringSpecial(Byte byte) { return byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80; }

// Index of the first byte in [cursor, end) that ends the plain run of a string: '"', '\\', a
// control character or any byte of a multi-byte UTF-8 sequence. end when there is none.
// Eight bytes at a time, for machines without SSE2.
inline const Byte* findStringSpecialWordwise(const Byte* cursor, const Byte* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (end - cursor >= 8) {
        std::uint64_t word;
        std::memcpy(&word, cursor, sizeof word);
        std::uint64_t quotes = word ^ (ones * '"');
        std::uint64_t backslashes = word ^ (ones * '\\');
        // A high bit in a byte marks it (or, past a marked byte, possibly a neighbour): a zero
        // byte after the XORs, a byte below 0x20, or a byte from 0x80.
        std::uint64_t special = ((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes) |
                                ((word - ones * 0x20) & ~word) | word;
        if ((special & highs) != 0) break;  // the byte loop below finds which one
        cursor += 8;
    }
    while (cursor < end && !isStringSpecial(*cursor)) ++cursor;
    return cursor;
}

#if defined(__SSE2__)
// The same, sixteen bytes at a time.
inline const Byte* findStringSpecialSimd(const Byte* cursor, const Byte* end) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // As signed bytes, both the controls (0x00-0x1F) and every byte from 0x80 lie below 0x20.
    const __m128i plainFloor = _mm_set1_epi8(0x20);
    while (end - cursor >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                       _mm_cmplt_epi8(chunk, plainFloor));
        int mask = _mm_movemask_epi8(special);
        if (mask != 0) return cursor + __builtin_ctz(static_cast<unsigned>(mask));
        cursor += 16;
    }
    while (cursor < end && !isStringSpecial(*cursor)) ++cursor;
    return cursor;
}
#endif

inline const Byte* findStringSpecial(const Byte* cursor, const Byte* end) {
#if defined(__SSE2__)
    return findStringSpecialSimd(cursor, end);
#else
    return findStringSpecialWordwise(cursor, end);
#endif
}

// Length of the valid UTF-8 sequence starting at cursor (a byte of 0x80 or more), or 0.
inline std::size_t validMultiByteLength(const Byte* cursor, const Byte* end) {
    Byte lead = cursor[0];
    std::size_t available = static_cast<std::size_t>(end - cursor);
    auto continuation = [&](std::size_t index) { return index < available && (cursor[index] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (available < 2) return 0;
        Byte second = cursor[1];
        if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
        if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
        return continuation(1) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (available < 2) return 0;
        Byte second = cursor[1];
        if (lead == 0xF0 && second < 0x90) return 0;   // overlong
        if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// True when text is valid UTF-8.
inline bool isValidUTF8(std::string_view text) {
    const auto* cursor = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = cursor + text.size();
    while (cursor < end) {
        if (*cursor < 0x80) {
            ++cursor;
            continue;
        }
        std::size_t length = validMultiByteLength(cursor, end);
        if (length == 0) return false;
        cursor += length;
    }
    return true;
}

}  // namespace orvel::json
