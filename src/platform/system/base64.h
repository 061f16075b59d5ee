#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel {

// Base64 with the standard alphabet and padding, no line breaks (RFC 4648 section 4).
// Decoding is strict: the length is a multiple of four, '=' appears only as the final one or
// two characters, and the bits that padding leaves over are zero, so every byte string has
// exactly one accepted text.
std::optional<platform::Bytes> decodeBase64(std::string_view text);
// Appends the decoded bytes to output; on failure output is left as it was.
bool appendDecodedBase64(std::string_view text, platform::Bytes& output);

constexpr std::size_t base64EncodedLength(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }
// Writes exactly base64EncodedLength(bytes.size()) characters at output.
void encodeBase64Into(std::span<const std::uint8_t> bytes, char* output);
void appendBase64(std::span<const std::uint8_t> bytes, platform::Bytes& output);

}  // namespace orvel
