#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system/bytes.h"

namespace orvel::json {

// What a writer does where JSON leaves a choice, or cannot carry a value.
enum class JsonForm {
    // A document another program reads back: a value JSON cannot carry (a non-finite double, a
    // string that is not valid UTF-8) marks the writer failed instead of writing a broken
    // document; doubles are plain decimals at ordinary magnitudes; controls use the short escapes.
    document,
    // A listing for people and tests (tree dumps, the intent listing), which always comes out as
    // valid JSON: each byte that is not UTF-8 becomes U+FFFD, an infinite double is written as
    // ±1e308 and NaN as 0, doubles take their shortest text ("7e+08") with no "-0", and every
    // control character but line feed, carriage return and tab is a \u escape.
    listing,
};

// Compact JSON text, built front to back. finishJson gives nothing once the writer has failed.
struct JsonWriter {
    platform::Bytes text{};
    bool needsComma = false;
    bool failed = false;
    JsonForm form = JsonForm::document;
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
// The text of a writer that cannot fail (a listing), as a string.
std::string finishJsonText(JsonWriter&& writer);

}  // namespace orvel::json
