#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel::json {

// Compact JSON text, built front to back. A value that JSON cannot carry (a non-finite double, a
// string that is not valid UTF-8) marks the writer failed instead of writing a broken document;
// finishJson then gives nothing.
struct JsonWriter {
    platform::Bytes text;
    bool needsComma = false;
    bool failed = false;
};

void beginObject(JsonWriter& writer);
void endObject(JsonWriter& writer);
void beginArray(JsonWriter& writer);
void endArray(JsonWriter& writer);
void writeKey(JsonWriter& writer, std::string_view key);

void writeString(JsonWriter& writer, std::string_view text);
void writeInt64(JsonWriter& writer, std::int64_t value);
// The shortest text that reads back as the same double.
void writeDouble(JsonWriter& writer, double value);
void writeBoolean(JsonWriter& writer, bool value);
void writeNull(JsonWriter& writer);
// The bytes as a Base64 string, encoded straight into the output.
void writeBase64(JsonWriter& writer, std::span<const std::uint8_t> bytes);
// Marks the writer failed: the value being written cannot be represented.
void failWriter(JsonWriter& writer);

std::optional<platform::Bytes> finishJson(JsonWriter&& writer);

}  // namespace orvel::json
