#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system/bytes.h"
#include "platform/system/json_reader.h"

namespace orvel::testing {

// Where, in the document under test, the object of one record sits.
using JsonObjectLocator = std::function<std::optional<json::JsonValue>(json::JsonValue root)>;
// Whether a text decodes to exactly the record it was encoded from.
using DecodesBack = std::function<bool(std::span<const std::uint8_t> text)>;

// A check that the keys a record writes and the keys it reads are the same. text is the encoding
// of a record whose every member differs from its default. It must decode back to that record
// (so nothing read goes unwritten), the located object must hold exactly keys, in that order,
// and each key must be read: with the key renamed, the text decodes to something else or fails.
void expectKeysWrittenAreKeysRead(const platform::Bytes& text, const JsonObjectLocator& locate,
                                  const DecodesBack& decodesBack, const std::vector<std::string>& keys);

}  // namespace orvel::testing
