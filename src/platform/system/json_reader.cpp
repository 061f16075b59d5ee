/*
 * Turns JSON text into a flat list of nodes in document order, then answers questions about it by
 * stepping through node indices. One forward pass of Parser checks the grammar and appends the
 * nodes; a string or number node holds an offset and a length, not a copy of its own. Strings with
 * escapes are decoded into one shared buffer, and the node's flag tells which of the two texts its
 * offset counts from. A container records the index just past its last descendant, which the
 * lookups use to bound their walk. Numbers are only checked while parsing and are converted when
 * int64Of or doubleOf asks.
 */
#include "platform/system/json_reader.h"

#include "platform/system/json_text_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>


namespace orvel::json {
namespace {

// Returns -1 for anything but a hex digit, which readHexQuad must test before it shifts the result
// in.
inline int hexValue(Byte character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes: 0x20AC gives E2 82 AC. It does not look for
// surrogates or values above 0x10FFFF; parseEscape passes neither.
void appendUTF8(std::string& output, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        output.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        output.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        output.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        output.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        output.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        output.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Good for one pass over one document. Adding a node may move the whole list, so the methods pass
// node indices around and take references only where no node is added. A failed parse leaves the
// document half filled, and parseJson then drops it.
class Parser {
public:
    Parser(const Byte* begin, const Byte* end, JsonDocument& document)
        : begin_(begin), cursor_(begin), end_(end), document_(document) {}

    // Exactly one value may stand in the text: for "1 2" the cursor stops at the 2, short of the
    // end, and the parse fails.
    bool parse() {
        skipWhitespace();
        if (!parseValue()) return false;
        skipWhitespace();
        return cursor_ == end_ && openCount_ == 0;
    }

private:
    struct OpenContainer {
        std::uint32_t node;
        bool isObject;
    };

    void skipWhitespace() {
        // Compact text has none: a byte above the space is never whitespace.
        if (cursor_ < end_ && *cursor_ > ' ') return;
        while (cursor_ < end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t')) ++cursor_;
    }

    // The narrowing loses nothing, because parseJson refuses text whose size would not fit in 32
    // bits.
    std::uint32_t offsetOf(const Byte* position) const { return static_cast<std::uint32_t>(position - begin_); }

    std::uint32_t addNode(JsonKind kind) {
        document_.nodes.push_back(JsonNode{kind});
        return static_cast<std::uint32_t>(document_.nodes.size() - 1);
    }

    // One value, containers included, without recursion: open containers are kept on a stack.
    bool parseValue() {
        // Each turn reads one value. For "[1,[2]]" the first turn opens the outer array and reads
        // 1, the comma starts a second turn that opens the inner array and reads 2, and the inner
        // loop then closes both arrays.
        while (true) {
            if (cursor_ >= end_) return false;
            if (!parseScalarOrOpen()) return false;
            // After a value: close every container that ends here, or step to its next element.
            while (true) {
                // With nothing open, the value just finished was the outermost one; parse() checks
                // what follows it.
                if (openCount_ == 0) return true;
                skipWhitespace();
                if (cursor_ >= end_) return false;
                OpenContainer& container = open_[openCount_ - 1];
                Byte character = *cursor_;
                if (character == ',') {
                    ++cursor_;
                    skipWhitespace();
                    // A comma promises another element. "{"a":1,}" fails here for want of a key,
                    // and "[1,]" fails on the next turn because no value starts with a bracket
                    // that closes.
                    if (container.isObject && !parseKey()) return false;
                    skipWhitespace();
                    break;
                }
                if (character != (container.isObject ? '}' : ']')) return false;
                ++cursor_;
                // The closed container is itself a finished value, so the loop goes round again to
                // see whether its parent ends or continues.
                if (!closeContainer()) return false;
            }
        }
    }

    // Parses a scalar, or opens a container (and parses its first key, for an object). An empty
    // container is opened and closed here.
    bool parseScalarOrOpen() {
        // Callers have checked that cursor_ is before end_.
        Byte character = *cursor_;
        switch (character) {
            case '"': {
                std::uint32_t node = addNode(JsonKind::string);
                ++cursor_;
                return parseString(node);
            }
            case '{':
            case '[': {
                // Tested before the push below, since open_ has room for exactly maxNestingDepth
                // entries.
                if (openCount_ >= maxNestingDepth) return false;
                bool isObject = character == '{';
                // The container's node goes in before those of its contents, so its descendants
                // follow it directly; closeContainer fills in where they end.
                std::uint32_t node = addNode(isObject ? JsonKind::object : JsonKind::array);
                ++cursor_;
                open_[openCount_++] = {node, isObject};
                skipWhitespace();
                if (cursor_ < end_ && *cursor_ == (isObject ? '}' : ']')) {
                    ++cursor_;
                    return closeContainer();
                }
                if (isObject && !parseKey()) return false;
                skipWhitespace();
                if (cursor_ >= end_) return false;
                // The first element is read by a nested call, so "[[[" goes one call deeper for
                // each bracket; the depth check above bounds this.
                return parseScalarOrOpen();
            }
            case 't': return parseLiteral("true", JsonKind::boolean, true);
            case 'f': return parseLiteral("false", JsonKind::boolean, false);
            case 'n': return parseLiteral("null", JsonKind::null, false);
            default:
                // A number starts with a minus or a digit, so "+1" and ".5" are refused.
                if (character == '-' || (character >= '0' && character <= '9')) return parseNumber();
                return false;
        }
    }

    // A key is a string node placed directly before its value's node, so the value of the key at
    // index i is at i + 1. The cursor is left just past the colon.
    bool parseKey() {
        if (cursor_ >= end_ || *cursor_ != '"') return false;
        std::uint32_t node = addNode(JsonKind::string);
        ++cursor_;
        if (!parseString(node)) return false;
        skipWhitespace();
        if (cursor_ >= end_ || *cursor_ != ':') return false;
        ++cursor_;
        return true;
    }

    bool closeContainer() {
        OpenContainer container = open_[--openCount_];
        // One past the last descendant: an empty container at index 5 gets 6. This must be set
        // before the key check, which reads it to know where to stop.
        document_.nodes[container.node].end = static_cast<std::uint32_t>(document_.nodes.size());
        return !container.isObject || keysAreDistinct(container.node);
    }

    // Gives the decoded text of a string node. A view into the unescaped buffer holds only until
    // that buffer grows, so it must not be kept across further parsing.
    std::string_view textOf(const JsonNode& node) const {
        const char* base = node.flag ? document_.unescaped.data() : reinterpret_cast<const char*>(begin_);
        return {base + node.offset, node.length};
    }

    // The key's length and first seven bytes in one word: most pairs of keys differ there.
    std::uint64_t keyWord(const JsonNode& key) const {
        // The text fills the low seven bytes and the length, capped at 255, the top one on a
        // little-endian machine: "id" becomes 0x0200000000006469.
        const std::size_t head = std::min<std::size_t>(key.length, 7);
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // The load takes eight bytes whatever the key's length, so that many must remain in
            // the source. Unescaped keys lie in another buffer and take the copying path.
            if (!key.flag && static_cast<std::size_t>(end_ - begin_) - key.offset >= sizeof word) {
                // One load, the bytes past the head masked off.
                std::memcpy(&word, begin_ + key.offset, sizeof word);
                // An empty key needs its own case, because shifting a 64-bit word by 64 is
                // undefined.
                word &= head == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * head);
                return word | (static_cast<std::uint64_t>(std::min<std::size_t>(key.length, 255)) << 56);
            }
        }
        std::memcpy(&word, textOf(key).data(), head);
        return word ^ (static_cast<std::uint64_t>(std::min<std::size_t>(key.length, 255)) << 56);
    }

    bool keysAreDistinct(std::uint32_t objectNode) {
        const std::uint32_t end = document_.nodes[objectNode].end;
        // Up to this many keys go into a small hash table by their words, and only keys with
        // the same word are compared in full; more are sorted.
        constexpr std::size_t hashedLimit = 32;
        constexpr std::size_t slotCount = 64;  // at most half full
        std::uint64_t words[hashedLimit];
        std::uint32_t keyNodes[hashedLimit];
        std::uint8_t slots[slotCount] = {};  // a key's place in words, plus one; 0: empty
        std::size_t count = 0;
        for (std::uint32_t index = objectNode + 1; index < end;) {
            // Reached when a 33rd key turns up; the sorted check then starts over from the first
            // key.
            if (count == hashedLimit) return keysAreDistinctSorted(objectNode);
            const JsonNode& key = document_.nodes[index];
            const std::uint64_t word = keyWord(key);
            // The shift keeps the top six bits of the product, a slot from 0 to 63. It has to
            // change together with slotCount.
            std::size_t slot = static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> 58);
            // Probing ends because at least half the slots stay empty. Equal words alone prove
            // nothing, as long keys may share their length and first seven bytes, so the full
            // texts decide.
            while (slots[slot] != 0) {
                const std::size_t other = slots[slot] - 1u;
                if (words[other] == word && textOf(document_.nodes[keyNodes[other]]) == textOf(key)) return false;
                slot = (slot + 1) % slotCount;
            }
            slots[slot] = static_cast<std::uint8_t>(count + 1);
            words[count] = word;
            keyNodes[count++] = index;
            // Steps over the value with everything nested in it, so the keys of inner objects are
            // not mixed with this object's.
            index = nextSiblingIndex(JsonValue{&document_, index + 1});
        }
        return true;
    }

    // Sorting brings equal keys side by side, so one pass over neighbours finds a duplicate. The
    // views stay valid because nothing is decoded meanwhile.
    bool keysAreDistinctSorted(std::uint32_t objectNode) {
        std::vector<std::string_view> keys;
        const std::uint32_t end = document_.nodes[objectNode].end;
        for (std::uint32_t index = objectNode + 1; index < end;) {
            keys.push_back(textOf(document_.nodes[index]));
            index = nextSiblingIndex(JsonValue{&document_, index + 1});
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
    }

    // Looks only at the word's own bytes: "nullx" passes here and fails at the x, which neither
    // separates nor closes anything. For these nodes, flag holds the boolean's value.
    bool parseLiteral(std::string_view word, JsonKind kind, bool value) {
        if (static_cast<std::size_t>(end_ - cursor_) < word.size() ||
            std::memcmp(cursor_, word.data(), word.size()) != 0) {
            return false;
        }
        cursor_ += word.size();
        std::uint32_t node = addNode(kind);
        document_.nodes[node].flag = value;
        return true;
    }

    bool parseNumber() {
        const Byte* start = cursor_;
        auto digits = [&] {
            const Byte* first = cursor_;
            while (cursor_ < end_ && *cursor_ >= '0' && *cursor_ <= '9') ++cursor_;
            return cursor_ != first;
        };
        if (*cursor_ == '-') ++cursor_;
        if (cursor_ >= end_) return false;
        // A leading zero stands alone: "01" ends after the 0, and the 1 is then refused as what
        // follows a value.
        if (*cursor_ == '0') {
            ++cursor_;
        } else if (!digits()) {
            return false;
        }
        if (cursor_ < end_ && *cursor_ == '.') {
            ++cursor_;
            if (!digits()) return false;
        }
        if (cursor_ < end_ && (*cursor_ == 'e' || *cursor_ == 'E')) {
            ++cursor_;
            if (cursor_ < end_ && (*cursor_ == '+' || *cursor_ == '-')) ++cursor_;
            if (!digits()) return false;
        }
        std::uint32_t node = addNode(JsonKind::number);
        // The whole spelling is kept, sign and exponent included, so no precision is lost before a
        // caller chooses a type.
        document_.nodes[node].offset = offsetOf(start);
        document_.nodes[node].length = static_cast<std::uint32_t>(cursor_ - start);
        return true;
    }

    // cursor_ is just past the opening quote. Keys and most values are short plain text whose
    // closing quote lies in the next sixteen bytes: they are taken here, inline, with one look;
    // everything else goes the whole way.
    [[gnu::always_inline]] bool parseString(std::uint32_t node) {
#if defined(__SSE2__)
        // The load reads sixteen bytes, so near the end of the text the slower path takes over.
        if (end_ - cursor_ >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor_));
            // The comparison is signed, so bytes from 0x80 up count as negative and are marked
            // along with control characters. Non-ASCII text thus goes to parseStringBody, which
            // validates it.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                             _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                // Bit i of the mask stands for byte i, so the lowest set bit is the first special
                // byte. With name" ahead, bit 4 is set: the length is 4 and the cursor moves 5.
                const unsigned length = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
                if (cursor_[length] == '"') {
                    JsonNode& string = document_.nodes[node];
                    string.offset = offsetOf(cursor_);
                    string.length = length;
                    cursor_ += length + 1;
                    return true;
                }
            }
        }
#endif
        return parseStringBody(node);
    }

    // Starts again from the opening of the string, as the quick look moved nothing. Text without
    // escapes is recorded as a range of the source; the first backslash switches to the unescaped
    // buffer.
    [[gnu::noinline]] bool parseStringBody(std::uint32_t node) {
        const Byte* start = cursor_;
        while (true) {
            cursor_ = findStringSpecial(cursor_, end_);
            // The text ended before a closing quote.
            if (cursor_ >= end_) return false;
            Byte character = *cursor_;
            if (character == '"') {
                document_.nodes[node].offset = offsetOf(start);
                document_.nodes[node].length = static_cast<std::uint32_t>(cursor_ - start);
                ++cursor_;
                return true;
            }
            if (character == '\\') {
                std::string& output = document_.unescaped;
                // Unescaped text is never longer than the source it comes from, so one reservation
                // for the rest of the document spares the copies of a growing buffer.
                std::size_t bound = output.size() + static_cast<std::size_t>(end_ - start);
                if (output.capacity() < bound) output.reserve(bound);
                std::size_t outputStart = output.size();
                // The plain part before the backslash is copied too, so that the decoded string is
                // one unbroken range.
                output.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cursor_ - start));
                if (!parseEscapedRest()) return false;
                // From here the offset counts from the start of the unescaped buffer; without the
                // flag, textOf would read the source at that place.
                document_.nodes[node].flag = true;
                document_.nodes[node].offset = static_cast<std::uint32_t>(outputStart);
                document_.nodes[node].length = static_cast<std::uint32_t>(output.size() - outputStart);
                return true;
            }
            if (character < 0x20) return false;
            // A length of zero marks a malformed sequence and fails the parse; a good one is
            // stepped over whole.
            std::size_t length = validMultiByteLength(cursor_, end_);
            if (length == 0) return false;
            cursor_ += length;
        }
    }

    // The rest of a string from its first backslash on, decoded into the unescaped buffer.
    bool parseEscapedRest() {
        std::string& output = document_.unescaped;
        while (true) {
            const Byte* runStart = cursor_;
            cursor_ = findStringSpecial(cursor_, end_);
            output.append(reinterpret_cast<const char*>(runStart), static_cast<std::size_t>(cursor_ - runStart));
            if (cursor_ >= end_) return false;
            Byte character = *cursor_;
            if (character == '"') {
                ++cursor_;
                return true;
            }
            if (character == '\\') {
                if (!parseEscape(output)) return false;
                continue;
            }
            if (character < 0x20) return false;
            std::size_t length = validMultiByteLength(cursor_, end_);
            if (length == 0) return false;
            output.append(reinterpret_cast<const char*>(cursor_), length);
            cursor_ += length;
        }
    }

    // Reads four hex digits, so "00e9" gives 233. The cursor moves only when all four are good.
    bool readHexQuad(std::uint32_t& value) {
        if (end_ - cursor_ < 4) return false;
        value = 0;
        for (int index = 0; index < 4; ++index) {
            int digit = hexValue(cursor_[index]);
            if (digit < 0) return false;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        cursor_ += 4;
        return true;
    }

    // cursor_ is at the backslash.
    bool parseEscape(std::string& output) {
        ++cursor_;
        if (cursor_ >= end_) return false;
        Byte character = *cursor_++;
        switch (character) {
            case '"': output.push_back('"'); return true;
            case '\\': output.push_back('\\'); return true;
            case '/': output.push_back('/'); return true;
            case 'b': output.push_back('\b'); return true;
            case 'f': output.push_back('\f'); return true;
            case 'n': output.push_back('\n'); return true;
            case 'r': output.push_back('\r'); return true;
            case 't': output.push_back('\t'); return true;
            case 'u': {
                std::uint32_t unit;
                if (!readHexQuad(unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low;
                    if (end_ - cursor_ < 2 || cursor_[0] != '\\' || cursor_[1] != 'u') return false;
                    cursor_ += 2;
                    if (!readHexQuad(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUTF8(output, unit);
                return true;
            }
            default:
                return false;
        }
    }

    const Byte* begin_;
    const Byte* cursor_;
    const Byte* end_;
    JsonDocument& document_;
    // On the stack, as deep as nesting may go (2 KiB): no allocation for it.
    std::array<OpenContainer, maxNestingDepth> open_;
    // Only the entries of open_ below this count hold values; the array itself is not initialised.
    std::size_t openCount_ = 0;
};

// The index is not checked, so the value must come from this document.
const JsonNode& nodeOf(JsonValue value) { return value.document->nodes[value.index]; }

}  // namespace

std::optional<JsonDocument> parseJson(std::span<const std::uint8_t> text) {
    // Offsets, lengths and node indices are all 32 bits wide. This one limit covers them, since
    // each node uses up at least one byte of text and unescaped text is no longer than its source.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    JsonDocument document;
    document.source = {reinterpret_cast<const char*>(text.data()), text.size()};
    // Most documents here are small objects around one long string, or a snapshot without
    // artwork of some hundred nodes: a node for every eight bytes of a short document spares
    // the copies of a growing list, and a few hundred are enough for a long one.
    document.nodes.reserve(std::clamp<std::size_t>(text.size() / 8, 64, 512));
    Parser parser(text.data(), text.data() + text.size(), document);
    if (!parser.parse()) return std::nullopt;
    return document;
}

std::optional<JsonDocument> parseJson(std::string_view text) {
    return parseJson(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Accepts any spelling of a whole number in range: "1.50e2" gives digits 150 and exponent 0, then
// 15 and 1 once the trailing zero is stripped, hence 150. Fractions and values out of range give
// nullopt.
std::optional<std::int64_t> int64Of(JsonValue value) {
    const JsonNode& node = nodeOf(value);
    if (node.kind != JsonKind::number) return std::nullopt;
    std::string_view text = value.document->source.substr(node.offset, node.length);

    // The value is digits × 10^exponent, worked out exactly: no detour through a double.
    bool negative = !text.empty() && text[0] == '-';
    std::size_t position = negative ? 1 : 0;
    char digits[20];
    std::size_t digitCount = 0;
    std::int64_t exponent = 0;
    std::size_t droppedNonZero = 0;  // significant digits beyond what an int64 can hold
    auto takeDigit = [&](char digit, bool fractional) {
        // Leading zeros take no room, but those after the point still lower the exponent: "0.005"
        // becomes digit 5 with exponent -3.
        if (digitCount == 0 && digit == '0') {
            if (fractional) --exponent;
            return;
        }
        if (digitCount < sizeof digits) {
            digits[digitCount++] = digit;
            if (fractional) --exponent;
        } else {
            // A whole-number digit that finds no room still makes the value ten times larger; a
            // fractional one changes no place already stored.
            if (!fractional) ++exponent;
            if (digit != '0') ++droppedNonZero;
        }
    };
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') takeDigit(text[position++], false);
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') takeDigit(text[position++], true);
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        bool exponentNegative = false;
        // Reading a character here needs no length check, because parseNumber demanded a digit
        // after the exponent mark and its sign.
        if (text[position] == '+' || text[position] == '-') exponentNegative = text[position++] == '-';
        std::int64_t written = 0;
        while (position < text.size()) {
            // The cap keeps a long exponent from overflowing: the next step reaches at most
            // 10,000,000,009.
            written = std::min<std::int64_t>(written * 10 + (text[position++] - '0'), 1'000'000'000);
        }
        exponent += exponentNegative ? -written : written;
    }
    if (digitCount == 0) return 0;  // zero in any spelling, "-0" and "0e999" included
    if (droppedNonZero > 0) return std::nullopt;  // more than 20 significant digits: out of range
    // Moving trailing zeros into the exponent lets "1.0" pass as 1 and leaves a negative exponent
    // only where a real fraction remains.
    while (digitCount > 0 && digits[digitCount - 1] == '0') {
        --digitCount;
        ++exponent;
    }
    if (exponent < 0) return std::nullopt;  // a fraction remains
    // This also bounds the multiplications below: "1e19" would need 20 digits and is refused here.
    if (static_cast<std::int64_t>(digitCount) + exponent > 19) return std::nullopt;

    // At most 19 digits: below 10^19, which fits in 64 unsigned bits.
    std::uint64_t magnitude = 0;
    for (std::size_t index = 0; index < digitCount; ++index) magnitude = magnitude * 10 + (digits[index] - '0');
    for (std::int64_t count = 0; count < exponent; ++count) magnitude *= 10;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive. That last magnitude does not
        // fit a positive int64, so the minimum is returned directly instead of by negation.
        if (magnitude > limit + 1) return std::nullopt;
        if (magnitude == limit + 1) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// The whole spelling must be consumed and the result must fit: "1e999" gives nullopt, not
// infinity.
std::optional<double> doubleOf(JsonValue value) {
    const JsonNode& node = nodeOf(value);
    if (node.kind != JsonKind::number) return std::nullopt;
    const char* first = value.document->source.data() + node.offset;
    double result = 0;
    auto [end, error] = std::from_chars(first, first + node.length, result);
    if (error != std::errc() || end != first + node.length) return std::nullopt;
    return result;
}

// Walks the members in order. In {"a":[1,2],"b":3} the keys are nodes 1 and 5; a search for "b"
// jumps from 1 over the array to 5 and returns node 6. The first match is the only one, as the
// parser refuses duplicate keys.
std::optional<JsonValue> memberOf(JsonValue object, std::string_view key) {
    const JsonNode& node = nodeOf(object);
    if (node.kind != JsonKind::object) return std::nullopt;
    for (std::uint32_t index = object.index + 1; index < node.end;) {
        JsonValue member{object.document, index + 1};
        if (stringOf(JsonValue{object.document, index}) == key) return member;
        index = nextSiblingIndex(member);
    }
    return std::nullopt;
}

// Counts direct children only, one for each key and value pair in an object, and gives 0 for a
// scalar. It walks the children on each call, so a loop should keep the result.
std::uint32_t elementCount(JsonValue container) {
    const JsonNode& node = nodeOf(container);
    if (node.kind != JsonKind::array && node.kind != JsonKind::object) return 0;
    std::uint32_t count = 0;
    for (std::uint32_t index = container.index + 1; index < node.end; ++count) {
        if (node.kind == JsonKind::object) ++index;  // the key
        index = nextSiblingIndex(JsonValue{container.document, index});
    }
    return count;
}

}  // namespace orvel::json
