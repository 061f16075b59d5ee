#include "ui/run_length_deflate.h"

#include "platform/system/processor_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel::ui {
namespace {

constexpr int literalLengthCodes = 286;
constexpr int endOfBlock = 256;
constexpr int longestCode = 15;
constexpr int longestCodeLengthCode = 7;
constexpr std::size_t shortestRun = 3;
constexpr std::size_t longestRun = 258;
constexpr std::size_t storedBlockBytesAtMost = 65535;
// A symbol of the input: a literal byte, or 256 + a run's length less 3.
constexpr int inputSymbols = 256 + static_cast<int>(longestRun - shortestRun) + 1;

constexpr std::array<int, 29> lengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> lengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order the code length code's lengths are sent in.
constexpr std::array<int, 19> codeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Which of the 29 length codes a run of `length` bytes takes (the last whose base it reaches).
constexpr int lengthCodeIndex(int length) {
    int index = 0;
    while (index + 1 < static_cast<int>(lengthBase.size()) && lengthBase[static_cast<std::size_t>(index) + 1] <= length) ++index;
    return index;
}

struct LengthCodes {
    std::array<std::uint8_t, longestRun - shortestRun + 1> index{};
    constexpr LengthCodes() {
        for (std::size_t length = shortestRun; length <= longestRun; ++length) {
            index[length - shortestRun] = static_cast<std::uint8_t>(lengthCodeIndex(static_cast<int>(length)));
        }
    }
};
constexpr LengthCodes lengthCodes;

// Bits go out least significant first, a word at a time.
struct BitWriter {
    std::uint8_t* out = nullptr;
    std::uint64_t pending = 0;
    int pendingBits = 0;

    void put(std::uint32_t value, int bits) {
        pending |= static_cast<std::uint64_t>(value) << pendingBits;
        pendingBits += bits;
        if (pendingBits >= 32) {
            for (int byte = 0; byte < 4; ++byte) out[byte] = static_cast<std::uint8_t>(pending >> (8 * byte));
            out += 4;
            pending >>= 32;
            pendingBits -= 32;
        }
    }
    void alignToByte() {
        for (; pendingBits > 0; pendingBits -= 8) {
            *out++ = static_cast<std::uint8_t>(pending);
            pending >>= 8;
        }
        pending = 0;
        pendingBits = 0;
    }
};

// The first `used` keys (a frequency above 16 bits of symbol, in the symbols' order) by
// frequency, then symbol: a stable radix sort on the frequency's bytes, as many as the largest
// has. A comparison sort's branches, which the data decide, cost several times more.
template <std::size_t capacity>
void sortByFrequency(std::array<std::uint64_t, capacity>& keys, std::size_t used, std::uint32_t largest) {
    std::array<std::uint64_t, capacity> other;
    std::uint64_t* from = keys.data();
    std::uint64_t* to = other.data();
    for (unsigned digit = 0; digit < 32 && (largest >> digit) != 0; digit += 8) {
        std::array<std::uint32_t, 256> starts{};
        const unsigned shift = 16 + digit;
        for (std::size_t index = 0; index < used; ++index) ++starts[(from[index] >> shift) & 0xff];
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : starts) start += std::exchange(bucket, start);
        for (std::size_t index = 0; index < used; ++index) to[starts[(from[index] >> shift) & 0xff]++] = from[index];
        std::swap(from, to);
    }
    if (from != keys.data()) std::copy(from, from + used, keys.data());
}

// Code lengths of a minimum-redundancy code for `frequencies`, none longer than `limit`, every
// code complete (at least two symbols get a length, so a decoder accepts it).
template <std::size_t symbols>
std::array<std::uint8_t, symbols> codeLengths(const std::array<std::uint32_t, symbols>& frequencies, int limit) {
    std::array<std::uint8_t, symbols> lengths{};
    std::array<std::uint32_t, symbols> weight{};
    std::array<std::uint16_t, symbols> symbolOf{};
    // By frequency, then symbol: one key each, sorted in place.
    std::array<std::uint64_t, symbols> keys{};
    std::size_t used = 0;
    std::uint32_t largest = 0;
    for (std::size_t symbol = 0; symbol < symbols; ++symbol) {
        // No branch a symbol: which symbols occur is the data's.
        keys[used] = static_cast<std::uint64_t>(frequencies[symbol]) << 16 | symbol;
        used += frequencies[symbol] > 0 ? 1 : 0;
        largest = std::max(largest, frequencies[symbol]);
    }
    if (used < 2) {
        const std::size_t only = used == 1 ? static_cast<std::size_t>(keys[0] & 0xffff) : 0;
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return lengths;
    }
    sortByFrequency(keys, used, largest);
    for (std::size_t index = 0; index < used; ++index) {
        symbolOf[index] = static_cast<std::uint16_t>(keys[index] & 0xffff);
        weight[index] = static_cast<std::uint32_t>(keys[index] >> 16);
    }

    // Moffat and Katajainen's in-place computation: on sorted weights, leaves each one's length.
    const auto n = static_cast<int>(used);
    auto& a = weight;
    auto at = [&a](int index) -> std::uint32_t& { return a[static_cast<std::size_t>(index)]; };
    at(0) += at(1);
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || at(root) < at(leaf)) {
            at(next) = at(root);
            at(root++) = static_cast<std::uint32_t>(next);
        } else {
            at(next) = at(leaf++);
        }
        if (leaf >= n || (root < next && at(root) < at(leaf))) {
            at(next) += at(root);
            at(root++) = static_cast<std::uint32_t>(next);
        } else {
            at(next) += at(leaf++);
        }
    }
    at(n - 2) = 0;
    for (int next = n - 3; next >= 0; --next) at(next) = at(static_cast<int>(at(next))) + 1;
    int available = 1, usedAtDepth = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (available > 0) {
        while (root >= 0 && at(root) == static_cast<std::uint32_t>(depth)) {
            ++usedAtDepth;
            --root;
        }
        while (available > usedAtDepth) {
            at(next--) = static_cast<std::uint32_t>(depth);
            --available;
        }
        available = 2 * usedAtDepth;
        ++depth;
        usedAtDepth = 0;
    }

    // Too long codes are cut to the limit, and codes above it lengthened until the code fits.
    std::array<std::uint32_t, longestCode + 2> perLength{};
    for (std::size_t index = 0; index < used; ++index) {
        ++perLength[std::min<std::size_t>(weight[index], static_cast<std::size_t>(limit) + 1)];
    }
    const auto top = static_cast<std::size_t>(limit);
    perLength[top] += perLength[top + 1];
    perLength[top + 1] = 0;
    std::uint32_t total = 0;
    for (std::size_t length = top; length > 0; --length) total += perLength[length] << (top - length);
    while (total != (std::uint32_t{1} << top)) {
        --perLength[top];
        for (std::size_t length = top - 1; length > 0; --length) {
            if (perLength[length] > 0) {
                --perLength[length];
                perLength[length + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The rarest symbols get the longest codes.
    std::size_t index = 0;
    for (std::size_t length = top; length > 0; --length) {
        for (std::uint32_t count = perLength[length]; count > 0; --count) lengths[symbolOf[index++]] = static_cast<std::uint8_t>(length);
    }
    return lengths;
}

// Each byte with its bits in the opposite order.
struct ReversedBytes {
    std::array<std::uint8_t, 256> value{};
    constexpr ReversedBytes() {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            for (std::size_t bit = 0; bit < 8; ++bit) {
                if (byte & (std::size_t{1} << bit)) value[byte] = static_cast<std::uint8_t>(value[byte] | (0x80u >> bit));
            }
        }
    }
};
constexpr ReversedBytes reversedBytes;

// The canonical code for the lengths, bit-reversed for writing least significant bit first.
template <std::size_t symbols>
std::array<std::uint16_t, symbols> canonicalCodes(const std::array<std::uint8_t, symbols>& lengths) {
    // Counted in two tables by turns: most neighbours share a length.
    std::array<std::array<std::uint16_t, longestCode + 1>, 2> perLengths{};
    for (std::size_t symbol = 0; symbol + 1 < symbols; symbol += 2) {
        ++perLengths[0][lengths[symbol]];
        ++perLengths[1][lengths[symbol + 1]];
    }
    if (symbols % 2 != 0) ++perLengths[0][lengths[symbols - 1]];
    std::array<std::uint16_t, longestCode + 1> perLength{};
    for (std::size_t length = 1; length <= longestCode; ++length) {
        perLength[length] = static_cast<std::uint16_t>(perLengths[0][length] + perLengths[1][length]);
    }
    std::array<std::uint16_t, longestCode + 1> nextCode{};
    std::uint32_t code = 0;
    for (std::size_t bits = 1; bits <= longestCode; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        nextCode[bits] = static_cast<std::uint16_t>(code);
    }
    std::array<std::uint16_t, symbols> codes{};
    for (std::size_t symbol = 0; symbol < symbols; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        const std::uint32_t value = nextCode[static_cast<std::size_t>(length)]++;
        const std::uint32_t reversed = static_cast<std::uint32_t>(reversedBytes.value[value & 0xff]) << 8 | reversedBytes.value[value >> 8];
        codes[symbol] = static_cast<std::uint16_t>(reversed >> (16 - length));
    }
    return codes;
}

#if defined(__SSE2__)
// Positions compared at once: 16 with SSE2 (every x86-64 processor), 8 in a word elsewhere.
constexpr std::size_t scanWidth = 16;

__m128i sixteenBytes(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
#else
constexpr std::size_t scanWidth = 8;
#endif

// How many bytes from `at` (at most `limit`) equal `value`.
std::size_t runOf(const std::uint8_t* at, std::uint8_t value, std::size_t limit) {
    std::size_t length = 0;
#if defined(__SSE2__)
    const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
    for (; length + 16 <= limit; length += 16) {
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteenBytes(at + length), repeated)));
        if (same != 0xffff) return length + static_cast<std::size_t>(std::countr_one(same));
    }
#endif
    const std::uint64_t pattern = std::uint64_t{0x0101010101010101} * value;
    for (; length + 8 <= limit; length += 8) {
        std::uint64_t word;
        std::memcpy(&word, at + length, 8);
        const std::uint64_t differs = word ^ pattern;
        if (differs != 0) {
            const int sameBits = std::endian::native == std::endian::little ? std::countr_zero(differs) : std::countl_zero(differs);
            return length + static_cast<std::size_t>(sameBits / 8);
        }
    }
    while (length < limit && at[length] == value) ++length;
    return length;
}

#if defined(__SSE2__)
// Where among the 16 positions from `at` the first run starts (a byte equal to the one before it
// and the two after it), or 16.
std::size_t firstRunStart(const std::uint8_t* at) {
    const __m128i before = sixteenBytes(at - 1), here = sixteenBytes(at), next = sixteenBytes(at + 1),
                  afterNext = sixteenBytes(at + 2);
    const __m128i starts = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(before, here), _mm_cmpeq_epi8(here, next)),
                                         _mm_cmpeq_epi8(next, afterNext));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(starts));
    return mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
}

// The 16 bytes from `at` as literal symbols.
void copyLiterals(const std::uint8_t* at, std::uint16_t* symbols) {
    const __m128i bytes = sixteenBytes(at), zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + 8), _mm_unpackhi_epi8(bytes, zero));
}
#else
// Where among the 8 positions from `at` the first run starts (a byte equal to the one before it
// and the two after it), or 8: compares 8 positions at once, as one word against the same bytes
// one, two and three further on.
std::size_t firstRunStart(const std::uint8_t* at) {
    std::uint64_t before, here, next, afterNext;
    std::memcpy(&before, at - 1, 8);
    std::memcpy(&here, at, 8);
    std::memcpy(&next, at + 1, 8);
    std::memcpy(&afterNext, at + 2, 8);
    const std::uint64_t differs = (before ^ here) | (here ^ next) | (next ^ afterNext);
    // A zero byte is a run's start; the lowest one found so is exact (borrows reach only higher).
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const std::uint64_t zeros = (differs - ones) & ~differs & highs;
    if (zeros == 0) return 8;
    return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
}

void copyLiterals(const std::uint8_t* at, std::uint16_t* symbols) {
    for (std::size_t index = 0; index < 8; ++index) symbols[index] = at[index];
}
#endif

// The symbols of positions [from, size), appended after `count`; returns the count after them. A
// run is a byte equal to the one before it and the two after it, as long as it goes on (258 at
// most). Stretches without a run, most of a filtered picture, are passed `width` bytes at a time,
// with the scan's own compares.
template <std::size_t width, auto firstRunStartOf, auto copyLiteralsOf, auto runLengthOf>
__attribute__((always_inline)) inline std::size_t symbolsFromWith(const std::uint8_t* input, std::size_t from, std::size_t size,
                                                                    std::uint16_t* symbols, std::size_t count) {
    std::size_t position = from;
    // The compares read up to width + 2 bytes on from a position; the symbols written past
    // `count` stay within the input's size, as count never passes position.
    if constexpr (width == 16 || std::endian::native == std::endian::little) {
        while (position + width + 2 <= size) {
            const std::size_t start = firstRunStartOf(input + position);
            copyLiteralsOf(input + position, symbols + count);
            count += start;
            position += start;
            if (start == width) continue;
            const std::uint8_t previous = input[position - 1];
            const std::size_t run = runLengthOf(input + position, previous, std::min(longestRun, size - position));
            symbols[count++] = static_cast<std::uint16_t>(256 + run - shortestRun);
            position += run;
        }
    }
    while (position + shortestRun <= size) {
        std::uint32_t word;
        std::memcpy(&word, input + position - 1, 4);
        const std::uint8_t previous = input[position - 1];
        if (word != std::uint32_t{0x01010101} * previous) {
            symbols[count++] = input[position];
            ++position;
            continue;
        }
        const std::size_t run = runLengthOf(input + position, previous, std::min(longestRun, size - position));
        symbols[count++] = static_cast<std::uint16_t>(256 + run - shortestRun);
        position += run;
    }
    for (; position < size; ++position) symbols[count++] = input[position];  // too few left for a run
    return count;
}

std::size_t portableSymbolsFrom(const std::uint8_t* input, std::size_t from, std::size_t size, std::uint16_t* symbols,
                                std::size_t count) {
    return symbolsFromWith<scanWidth, firstRunStart, copyLiterals, runOf>(input, from, size, symbols, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
// For each 8-bit mask, the shuffle that gathers the 16-bit lanes it marks to the front.
struct LaneGathers {
    std::array<std::array<std::uint8_t, 16>, 256> shuffle{};
    constexpr LaneGathers() {
        for (std::size_t mask = 0; mask < 256; ++mask) {
            std::size_t to = 0;
            for (std::size_t lane = 0; lane < 8; ++lane) {
                if (!(mask & (std::size_t{1} << lane))) continue;
                shuffle[mask][to++] = static_cast<std::uint8_t>(2 * lane);
                shuffle[mask][to++] = static_cast<std::uint8_t>(2 * lane + 1);
            }
            for (; to < 16; ++to) shuffle[mask][to] = 0x80;
        }
    }
};
constexpr LaneGathers laneGathers;

// The wide scan takes blocks of this many positions, found from bit masks with no branch a run.
constexpr std::size_t blockBytes = 256;
constexpr std::size_t blockWords = blockBytes / 64;

// Which of the 32 or 64 bytes from `at` equal the byte before each, a bit each.
__attribute__((target("avx2"))) std::uint32_t thirtyTwoSameAsBefore(const std::uint8_t* at) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, before)));
}

__attribute__((target("avx2"))) std::uint64_t sameAsBefore(const std::uint8_t* at) {
    return std::uint64_t{thirtyTwoSameAsBefore(at + 32)} << 32 | thirtyTwoSameAsBefore(at);
}

// The symbols of the block at `position` (which has blockBytes + 2 bytes after it), appended
// after `count`; returns the position after them. The masks of the bytes equal to the one before,
// of the runs' bytes (three or more such in a row) and of the runs' first and last bytes give
// every run within the block; each byte is put down as a literal lane and each run's first lane
// as its length, then the lanes of the literals and the runs' first bytes are gathered, eight
// lanes a step. A run that reaches the block's end is measured on from there, and the next block
// starts after it: the same runs as the portable scan.
__attribute__((target("avx2,popcnt"))) std::size_t wideBlockSymbols(const std::uint8_t* input, std::size_t position, std::size_t size,
                                                                    std::uint16_t* symbols, std::size_t& symbolCount) {
    // A copy: the vector stores may alias the count, which would then go through memory.
    std::size_t count = symbolCount;
    const std::uint8_t* at = input + position;
    std::array<std::uint64_t, blockWords + 1> same{};
    for (std::size_t word = 0; word < blockWords; ++word) same[word] = sameAsBefore(at + 64 * word);
    // A run may start at the block's last two bytes.
    same[blockWords] = std::uint64_t{at[blockBytes] == at[blockBytes - 1]} | std::uint64_t{at[blockBytes + 1] == at[blockBytes]} << 1;
    std::array<std::uint64_t, blockWords> threes{}, inRun{}, firsts{}, lasts{};
    for (std::size_t word = 0; word < blockWords; ++word) {
        const std::uint64_t next = same[word + 1];
        threes[word] = same[word] & (same[word] >> 1 | next << 63) & (same[word] >> 2 | next << 62);
    }
    std::uint64_t anyRun = 0;
    for (std::size_t word = 0; word < blockWords; ++word) {
        const std::uint64_t before = word > 0 ? threes[word - 1] : 0;
        inRun[word] = threes[word] | threes[word] << 1 | threes[word] << 2 | before >> 63 | before >> 62;
        anyRun |= inRun[word];
    }
    for (std::size_t word = 0; word < blockWords; ++word) {
        const std::uint64_t before = word > 0 ? inRun[word - 1] >> 63 : 0;
        const std::uint64_t after = word + 1 < blockWords ? inRun[word + 1] << 63 : 0;
        firsts[word] = inRun[word] & ~(inRun[word] << 1 | before);
        lasts[word] = inRun[word] & ~(inRun[word] >> 1 | after);
    }

    if (anyRun == 0) {
        for (std::size_t step = 0; step < blockBytes; step += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + step));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(symbols + count + step), _mm256_cvtepu8_epi16(bytes));
        }
        symbolCount = count + blockBytes;
        return position + blockBytes;
    }
    alignas(32) std::array<std::uint16_t, blockBytes> lanes;
    for (std::size_t step = 0; step < blockBytes; step += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + step));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data() + step), _mm256_cvtepu8_epi16(bytes));
    }
    // The k-th first byte's run ends at the k-th last byte.
    std::size_t lastWord = 0, next = position + blockBytes;
    std::uint64_t pendingLasts = lasts[0];
    for (std::size_t word = 0; word < blockWords; ++word) {
        for (std::uint64_t starts = firsts[word]; starts != 0; starts &= starts - 1) {
            const std::size_t first = 64 * word + static_cast<std::size_t>(std::countr_zero(starts));
            while (pendingLasts == 0) pendingLasts = lasts[++lastWord];
            const std::size_t last = 64 * lastWord + static_cast<std::size_t>(std::countr_zero(pendingLasts));
            pendingLasts &= pendingLasts - 1;
            std::size_t length = last - first + 1;
            if (last == blockBytes - 1) {
                length = runOf(at + first, at[first - 1], std::min(longestRun, size - position - first));
                next = position + first + length;
            }
            lanes[first] = static_cast<std::uint16_t>(256 + length - shortestRun);
        }
    }
    for (std::size_t word = 0; word < blockWords; ++word) {
        if (inRun[word] == 0) {  // literals alone, the most words of a busy picture
            for (std::size_t step = 0; step < 64; step += 16) {
                const __m256i values = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.data() + 64 * word + step));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(symbols + count + step), values);
            }
            count += 64;
            continue;
        }
        const std::uint64_t kept = ~inRun[word] | firsts[word];
        for (std::size_t group = 0; group < 8; ++group) {
            const auto mask = static_cast<std::uint8_t>(kept >> (8 * group));
            const __m128i values = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data() + 64 * word + 8 * group));
            const __m128i gather = _mm_loadu_si128(reinterpret_cast<const __m128i*>(laneGathers.shuffle[mask].data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + count), _mm_shuffle_epi8(values, gather));
            count += static_cast<std::size_t>(std::popcount(mask));
        }
    }
    symbolCount = count;
    return next;
}

__attribute__((target("avx2,popcnt"))) std::size_t wideFindRuns(const std::uint8_t* input, std::size_t size, std::uint16_t* symbols) {
    std::size_t count = 0;
    symbols[count++] = input[0];
    std::size_t position = 1;
    while (position + blockBytes + 2 <= size) position = wideBlockSymbols(input, position, size, symbols, count);
    return portableSymbolsFrom(input, position, size, symbols, count);
}

const bool hasWideScan = platform::processorHasAvx2() && platform::processorHasPopcount();
#endif

std::size_t findRuns(const std::uint8_t* input, std::size_t size, std::uint16_t* symbols, RunScan scan) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasWideScan && scan == RunScan::widest) return wideFindRuns(input, size, symbols);
#endif
    symbols[0] = input[0];
    return portableSymbolsFrom(input, 1, size, symbols, 1);
}

// How often each symbol occurs, in four tables by turns: counting a symbol again need not wait
// for its last count to be stored.
std::array<std::uint32_t, inputSymbols> symbolCounts(const std::uint16_t* symbols, std::size_t count) {
    std::array<std::array<std::uint32_t, inputSymbols>, 4> tables{};
    std::size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        ++tables[0][symbols[index]];
        ++tables[1][symbols[index + 1]];
        ++tables[2][symbols[index + 2]];
        ++tables[3][symbols[index + 3]];
    }
    for (; index < count; ++index) ++tables[0][symbols[index]];
    for (std::size_t symbol = 0; symbol < static_cast<std::size_t>(inputSymbols); ++symbol) {
        tables[0][symbol] += tables[1][symbol] + tables[2][symbol] + tables[3][symbol];
    }
    return tables[0];
}

struct CodeLengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

// The literal/length and distance code lengths, one after the other, with runs shortened by
// the repeat symbols 16, 17 and 18.
std::vector<CodeLengthSymbol> encodeCodeLengths(const std::vector<std::uint8_t>& lengths) {
    std::vector<CodeLengthSymbol> out;
    for (std::size_t position = 0; position < lengths.size();) {
        const std::uint8_t value = lengths[position];
        std::size_t run = 1;
        while (position + run < lengths.size() && lengths[position + run] == value) ++run;
        position += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
                out.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
            }
            if (run >= 3) {
                out.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            out.push_back({value, 0});
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
                out.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
            }
        }
        for (; run > 0; --run) out.push_back({value, 0});
    }
    return out;
}

int codeLengthExtraBits(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

std::size_t storedBlockCount(std::size_t size) { return (size + storedBlockBytesAtMost - 1) / storedBlockBytesAtMost; }

void writeStored(BitWriter& writer, const std::uint8_t* input, std::size_t size, DeflateEnd end) {
    std::size_t position = 0;
    do {
        const std::size_t length = std::min(storedBlockBytesAtMost, size - position);
        const bool last = position + length == size;
        writer.put(last && end == DeflateEnd::finalBlock ? 1 : 0, 3);  // BFINAL, then type 00
        writer.alignToByte();
        const auto word = static_cast<std::uint16_t>(length);
        const auto complement = static_cast<std::uint16_t>(~word);
        writer.out[0] = static_cast<std::uint8_t>(word);
        writer.out[1] = static_cast<std::uint8_t>(word >> 8);
        writer.out[2] = static_cast<std::uint8_t>(complement);
        writer.out[3] = static_cast<std::uint8_t>(complement >> 8);
        if (length > 0) std::memcpy(writer.out + 4, input + position, length);
        writer.out += 4 + length;
        position += length;
    } while (position < size);
}

// Each symbol's bits as written (its code, and for a run the length's extra bits and the
// distance) and how many, in two tables of full words: indexed alike, each read is one
// instruction, the count's added straight from memory.
struct WrittenSymbols {
    std::array<std::uint64_t, inputSymbols> values;
    std::array<std::uint64_t, inputSymbols> bits;
};

// Shifts by a variable count are most of the writing: BMI2's take any register and leave the
// flags alone, which saves a few instructions a symbol.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define ORVEL_VARIABLE_SHIFTS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVEL_VARIABLE_SHIFTS
#endif

// The symbols into a 64-bit word, which is stored whole and moved on by the bytes it completed,
// six symbols a store: no branch per symbol. Six fit when their bits and the at most 7 a store
// leaves stay under 64, nearly always (a filtered picture's symbols average a few bits); six
// that do not go one at a time, each of at most 21 bits. It writes up to 8 bytes past the
// stream's end, which the bound leaves room for.
constexpr std::size_t symbolsAStore = 6;

ORVEL_VARIABLE_SHIFTS void writeSymbols(BitWriter& writer, const std::uint16_t* symbols, std::size_t count, const WrittenSymbols& table) {
    std::uint64_t pending = writer.pending;
    // Counted in a full word, as the shifts take it: no widening between the symbols.
    auto pendingBits = static_cast<std::uint64_t>(writer.pendingBits);
    std::uint8_t* out = writer.out;
    auto store = [&] {
        std::uint64_t word = pending;
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::memcpy(out, &word, 8);
        out += pendingBits >> 3;
        pending >>= pendingBits & 56;
        pendingBits &= 7;
    };
    store();
    std::size_t index = 0;
    for (; index + symbolsAStore <= count; index += symbolsAStore) {
        // Added to a copy, which is kept only if all fit: a shift past the word's end (which
        // wraps) spoils nothing but the copy.
        std::uint64_t added = pending, addedBits = pendingBits;
        for (std::size_t member = 0; member < symbolsAStore; ++member) {
            const std::uint16_t symbol = symbols[index + member];
            added |= table.values[symbol] << (addedBits & 63);
            addedBits += table.bits[symbol];
        }
        if (addedBits < 64) [[likely]] {
            pending = added;
            pendingBits = addedBits;
            store();
            continue;
        }
        for (std::size_t member = 0; member < symbolsAStore; ++member) {
            const std::uint16_t symbol = symbols[index + member];
            pending |= table.values[symbol] << pendingBits;
            pendingBits += table.bits[symbol];
            store();
        }
    }
    for (; index < count; ++index) {
        pending |= table.values[symbols[index]] << pendingBits;
        pendingBits += table.bits[symbols[index]];
        store();
    }
    writer.pending = pending;
    writer.pendingBits = static_cast<int>(pendingBits);
    writer.out = out;
}

}  // namespace

std::size_t runLengthDeflateBound(std::size_t inputBytes) {
    return inputBytes + 5 * (storedBlockCount(inputBytes) + 1) + 16;
}

std::size_t runLengthDeflate(const std::uint8_t* input, std::size_t size, DeflateEnd end, std::uint8_t* output,
                             std::uint16_t* symbols, RunScan scan) {
    BitWriter writer{output};
    if (size == 0) {
        writeStored(writer, input, 0, end);
        return static_cast<std::size_t>(writer.out - output);
    }
    const std::size_t symbolCount = findRuns(input, size, symbols, scan);
    const std::array<std::uint32_t, inputSymbols> counts = symbolCounts(symbols, symbolCount);

    std::array<std::uint32_t, literalLengthCodes> frequencies{};
    std::uint64_t runs = 0;
    std::copy(counts.begin(), counts.begin() + 256, frequencies.begin());
    frequencies[endOfBlock] = 1;
    // Summed code by code, in a register: a sum through memory would wait for its last store.
    for (std::size_t index = 0; index < lengthBase.size(); ++index) {
        const auto from = static_cast<std::size_t>(lengthBase[index]);
        const std::size_t to = index + 1 < lengthBase.size() ? static_cast<std::size_t>(lengthBase[index + 1]) : longestRun + 1;
        std::uint32_t sum = 0;
        for (std::size_t length = from; length < to; ++length) sum += counts[256 + length - shortestRun];
        frequencies[257 + index] = sum;
        runs += sum;
    }
    const std::array<std::uint8_t, literalLengthCodes> lengths = codeLengths(frequencies, longestCode);
    const std::array<std::uint16_t, literalLengthCodes> codes = canonicalCodes(lengths);
    // Distance 1 is the only one used; distance code 1 is there to complete the code.
    constexpr std::size_t distanceCodes = 2;

    std::size_t literalLengthCount = literalLengthCodes;
    while (literalLengthCount > 257 && lengths[literalLengthCount - 1] == 0) --literalLengthCount;
    std::vector<std::uint8_t> allLengths(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(literalLengthCount));
    allLengths.insert(allLengths.end(), distanceCodes, 1);
    const std::vector<CodeLengthSymbol> header = encodeCodeLengths(allLengths);
    std::array<std::uint32_t, 19> headerFrequencies{};
    for (const CodeLengthSymbol& symbol : header) ++headerFrequencies[symbol.symbol];
    const std::array<std::uint8_t, 19> headerLengths = codeLengths(headerFrequencies, longestCodeLengthCode);
    const std::array<std::uint16_t, 19> headerCodes = canonicalCodes(headerLengths);
    std::size_t headerLengthCount = codeLengthOrder.size();
    while (headerLengthCount > 4 && headerLengths[static_cast<std::size_t>(codeLengthOrder[headerLengthCount - 1])] == 0) {
        --headerLengthCount;
    }

    // The block's exact size in bits; one no smaller than the bytes stored is stored instead.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * headerLengthCount;
    for (const CodeLengthSymbol& symbol : header) bits += headerLengths[symbol.symbol] + static_cast<unsigned>(codeLengthExtraBits(symbol.symbol));
    for (int symbol = 0; symbol < literalLengthCodes; ++symbol) {
        const int extra = symbol > endOfBlock ? lengthExtraBits[static_cast<std::size_t>(symbol - 257)] : 0;
        bits += static_cast<std::uint64_t>(frequencies[static_cast<std::size_t>(symbol)]) *
                static_cast<unsigned>(lengths[static_cast<std::size_t>(symbol)] + extra);
    }
    bits += runs;  // one bit of distance code each
    if (bits >= 8 * (size + 5 * storedBlockCount(size))) {
        writeStored(writer, input, size, end);
        return static_cast<std::size_t>(writer.out - output);
    }

    writer.put(end == DeflateEnd::finalBlock ? 1 : 0, 1);
    writer.put(2, 2);  // dynamic Huffman codes
    writer.put(static_cast<std::uint32_t>(literalLengthCount - 257), 5);
    writer.put(static_cast<std::uint32_t>(distanceCodes - 1), 5);
    writer.put(static_cast<std::uint32_t>(headerLengthCount - 4), 4);
    for (std::size_t index = 0; index < headerLengthCount; ++index) {
        writer.put(headerLengths[static_cast<std::size_t>(codeLengthOrder[index])], 3);
    }
    for (const CodeLengthSymbol& symbol : header) {
        writer.put(headerCodes[symbol.symbol], headerLengths[symbol.symbol]);
        if (const int extra = codeLengthExtraBits(symbol.symbol)) writer.put(symbol.extra, extra);
    }

    // Every input symbol's bits at once: a run's length code, its extra bits and distance code 0
    // (the code "0", one bit long).
    WrittenSymbols table;
    for (std::size_t symbol = 0; symbol < 256; ++symbol) {
        table.values[symbol] = codes[symbol];
        table.bits[symbol] = lengths[symbol];
    }
    for (std::size_t length = shortestRun; length <= longestRun; ++length) {
        const std::size_t index = lengthCodes.index[length - shortestRun];
        const std::size_t code = 257 + index;
        const std::uint32_t extra = static_cast<std::uint32_t>(length) - static_cast<std::uint32_t>(lengthBase[index]);
        const std::uint32_t codeBits = lengths[code];
        const auto extraBits = static_cast<std::uint32_t>(lengthExtraBits[index]);
        table.values[256 + length - shortestRun] = codes[code] | extra << codeBits;
        table.bits[256 + length - shortestRun] = codeBits + extraBits + 1;
    }
    writeSymbols(writer, symbols, symbolCount, table);
    writer.put(codes[endOfBlock], lengths[endOfBlock]);
    if (end == DeflateEnd::syncFlush) {
        writeStored(writer, input, 0, end);
    } else {
        writer.alignToByte();
    }
    return static_cast<std::size_t>(writer.out - output);
}

}  // namespace orvel::ui
