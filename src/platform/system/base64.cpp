/*
 * Turns base64 text into bytes and bytes into base64 text. Decoding looks each character up in
 * tables built at compile time and gathers errors in one spare bit, which is tested once the whole
 * text has been read. It writes straight into the grown output, which is cut back to its old size
 * if the text proves bad. Encoding fills a buffer that the caller, or appendBase64, has already
 * sized with base64EncodedLength.
 */
#include "platform/system/base64.h"

#include <array>
#include <cstring>

namespace orvel {
namespace {

constexpr char encodingAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bit 24 lies above the three output bytes, so it survives any number of ORs and does not mix with
// decoded data.
constexpr std::uint32_t invalidQuad = 0x01000000;

constexpr int sextetOf(unsigned character) {
    // Stops at 64 because the array also holds the literal's closing NUL, which is not a base64
    // character.
    for (int index = 0; index < 64; ++index) {
        if (static_cast<unsigned char>(encodingAlphabet[index]) == character) return index;
    }
    return -1;
}

// One table per position in a quad, each holding the sextet already shifted into the place it
// takes in the three output bytes (byte 0 in bits 0-7, byte 1 in 8-15, byte 2 in 16-23), so that
// a quad decodes with four loads and three ORs. Characters outside the alphabet set bit 24.
struct DecodingTables {
    std::array<std::uint32_t, 256> position0{}, position1{}, position2{}, position3{};
};

constexpr DecodingTables makeDecodingTables() {
    DecodingTables tables;
    for (unsigned character = 0; character < 256; ++character) {
        int sextet = sextetOf(character);
        if (sextet < 0) {
            // Contains the bit of invalidQuad; '=' lands here too, so padding has to be replaced
            // before a quad is decoded.
            tables.position0[character] = tables.position1[character] = tables.position2[character] =
                tables.position3[character] = 0x01FFFFFF;
            continue;
        }
        auto value = static_cast<std::uint32_t>(sextet);
        // "TWFu" has the sextets 19, 22, 5 and 46. Byte 0 is 19 << 2 | 22 >> 4 = 77, byte 1 is 6
        // << 4 | 5 >> 2 = 97, byte 2 is 1 << 6 | 46 = 110: "Man".
        tables.position0[character] = value << 2;
        tables.position1[character] = (value >> 4) | ((value & 0x0F) << 12);
        tables.position2[character] = ((value >> 2) << 8) | ((value & 0x03) << 22);
        tables.position3[character] = value << 16;
    }
    return tables;
}

constexpr DecodingTables decodingTables = makeDecodingTables();

inline std::uint32_t decodeQuad(const unsigned char* quad) {
    return decodingTables.position0[quad[0]] | decodingTables.position1[quad[1]] |
           decodingTables.position2[quad[2]] | decodingTables.position3[quad[3]];
}

inline void storeTriple(std::uint32_t value, std::uint8_t* output) {
    output[0] = static_cast<std::uint8_t>(value);
    output[1] = static_cast<std::uint8_t>(value >> 8);
    output[2] = static_cast<std::uint8_t>(value >> 16);
}

}  // namespace

bool appendDecodedBase64(std::string_view text, platform::Bytes& output) {
    if (text.size() % 4 != 0) return false;
    if (text.empty()) return true;
    const auto* input = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t quadCount = text.size() / 4;
    // The text has at least four characters here, so both reads are inside it.
    std::size_t padding = input[text.size() - 1] == '=' ? (input[text.size() - 2] == '=' ? 2 : 1) : 0;

    std::size_t start = output.size();
    // Eight characters with one '=' give 2 * 3 - 1 = 5 bytes. The write pointer is taken only
    // afterwards, since resize may move the buffer.
    output.resize(start + quadCount * 3 - padding);
    std::uint8_t* write = output.data() + start;

    // Every quad but the last one is full; the OR of all of them shows any character outside
    // the alphabet, '=' included, so the loop has no branch per quad.
    std::uint32_t seen = 0;
    // quadCount is at least 1, so this cannot wrap below zero.
    std::size_t fullQuads = quadCount - 1;
    std::size_t quad = 0;
    for (; quad + 2 <= fullQuads; quad += 2) {
        std::uint32_t first = decodeQuad(input + quad * 4);
        std::uint32_t second = decodeQuad(input + quad * 4 + 4);
        seen |= first | second;
        // Stored before the characters are known to be valid; the final resize drops these bytes
        // if they were not.
        storeTriple(first, write + quad * 3);
        storeTriple(second, write + quad * 3 + 3);
    }
    for (; quad < fullQuads; ++quad) {
        std::uint32_t value = decodeQuad(input + quad * 4);
        seen |= value;
        storeTriple(value, write + quad * 3);
    }

    const unsigned char* last = input + fullQuads * 4;
    bool valid = (seen & invalidQuad) == 0;
    if (padding == 0) {
        std::uint32_t value = decodeQuad(last);
        valid = valid && (value & invalidQuad) == 0;
        if (valid) storeTriple(value, write + fullQuads * 3);
    } else {
        // 'A' stands for zero bits, so it fills the padded places without changing the value. The
        // first two characters stay as they are, so "====" still fails in the tables.
        unsigned char completed[4] = {last[0], last[1], padding == 2 ? static_cast<unsigned char>('A') : last[2], 'A'};
        std::uint32_t value = decodeQuad(completed);
        // The bits after the last whole byte must be zero.
        std::uint32_t leftover = padding == 2 ? (value & 0x0000FF00) : (value & 0x00FF0000);
        // "TQ==" passes, as the low four bits of Q (16) are zero; "TR==" fails, as R (17) leaves a
        // 1 in byte 1.
        valid = valid && (value & invalidQuad) == 0 && leftover == 0;
        if (valid) {
            // The output has room for only one or two bytes here, so storeTriple would write past
            // its end.
            write[fullQuads * 3] = static_cast<std::uint8_t>(value);
            if (padding == 1) write[fullQuads * 3 + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    if (!valid) output.resize(start);
    return valid;
}

std::optional<platform::Bytes> decodeBase64(std::string_view text) {
    platform::Bytes bytes;
    if (!appendDecodedBase64(text, bytes)) return std::nullopt;
    return bytes;
}

void encodeBase64Into(std::span<const std::uint8_t> bytes, char* output) {
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        // The first byte goes to the top here, the reverse of the decoding tables, so that the
        // sextets come out from left to right.
        std::uint32_t value = (std::uint32_t{bytes[index]} << 16) | (std::uint32_t{bytes[index + 1]} << 8) | bytes[index + 2];
        output[0] = encodingAlphabet[value >> 18];
        output[1] = encodingAlphabet[(value >> 12) & 0x3F];
        output[2] = encodingAlphabet[(value >> 6) & 0x3F];
        output[3] = encodingAlphabet[value & 0x3F];
        output += 4;
    }
    std::size_t remaining = bytes.size() - index;
    if (remaining == 0) return;
    // Absent bytes stay zero, which gives the zero leftover bits the decoder insists on: the
    // single byte 77 becomes "TQ==".
    std::uint32_t value = std::uint32_t{bytes[index]} << 16;
    if (remaining == 2) value |= std::uint32_t{bytes[index + 1]} << 8;
    output[0] = encodingAlphabet[value >> 18];
    output[1] = encodingAlphabet[(value >> 12) & 0x3F];
    output[2] = remaining == 2 ? encodingAlphabet[(value >> 6) & 0x3F] : '=';
    output[3] = '=';
}

void appendBase64(std::span<const std::uint8_t> bytes, platform::Bytes& output) {
    std::size_t start = output.size();
    // May move the buffer, so `bytes` must not point into `output`.
    output.resize(start + base64EncodedLength(bytes.size()));
    encodeBase64Into(bytes, reinterpret_cast<char*>(output.data() + start));
}

}  // namespace orvel
