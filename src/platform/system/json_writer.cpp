/*
 * Builds compact JSON by appending to one byte buffer, front to back, without going back over what
 * is written. Values and keys pass through beginValue first, which places the comma; one
 * needsComma flag serves every nesting depth, because opening a container clears it and closing
 * one sets it. Callers must pair begins with ends and write a key before its value, as nothing
 * here checks the order. A failure only sets a flag: later calls may go on appending, and the
 * finishing functions then withhold the text.
 */
#include "platform/system/json_writer.h"

#include <charconv>
#include <cmath>

#include "platform/system/base64.h"
#include "platform/system/json_text_scan.h"

namespace orvel::json {
namespace {

void append(JsonWriter& writer, std::string_view text) { writer.text.insert(writer.text.end(), text.begin(), text.end()); }

void append(JsonWriter& writer, char character) { writer.text.push_back(static_cast<std::uint8_t>(character)); }

// Separates this value from the one before it in the same container.
void beginValue(JsonWriter& writer) {
    if (writer.needsComma) append(writer, ',');
    writer.needsComma = true;
}

void appendUnicodeEscape(JsonWriter& writer, Byte character) {
    constexpr char hexDigits[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', hexDigits[character >> 4], hexDigits[character & 0x0F]};
    append(writer, std::string_view(escape, sizeof escape));
}

// Alternates between copying a plain run in bulk and handling the one byte or sequence that ended
// it, so long plain text costs few appends.
void appendQuoted(JsonWriter& writer, std::string_view text) {
    append(writer, '"');
    const auto* cursor = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = cursor + text.size();
    while (cursor < end) {
        const Byte* runEnd = findStringSpecial(cursor, end);
        writer.text.insert(writer.text.end(), cursor, runEnd);
        cursor = runEnd;
        if (cursor >= end) break;
        Byte character = *cursor;
        if (character >= 0x80) {
            std::size_t length = validMultiByteLength(cursor, end);
            if (length == 0) {
                if (writer.form == JsonForm::document) {
                    // The string is left without its closing quote, which does no harm because the
                    // finishing functions give out no text once failed is set.
                    writer.failed = true;
                    return;
                }
                append(writer, "\xEF\xBF\xBD");  // U+FFFD, one for each stray byte
                // Stepping one byte lets the next one be judged afresh: E2 82 41 gives two U+FFFD
                // and then "A", so a cut-off sequence never swallows the character behind it.
                ++cursor;
                continue;
            }
            writer.text.insert(writer.text.end(), cursor, cursor + length);
            cursor += length;
            continue;
        }
        // What is left here is a quote, a backslash or a control below 0x20. The default case
        // takes the controls without a short escape.
        ++cursor;
        switch (character) {
            case '"': append(writer, "\\\""); break;
            case '\\': append(writer, "\\\\"); break;
            case '\n': append(writer, "\\n"); break;
            case '\r': append(writer, "\\r"); break;
            case '\t': append(writer, "\\t"); break;
            case '\b': writer.form == JsonForm::document ? append(writer, "\\b") : appendUnicodeEscape(writer, character); break;
            case '\f': writer.form == JsonForm::document ? append(writer, "\\f") : appendUnicodeEscape(writer, character); break;
            default: appendUnicodeEscape(writer, character);
        }
    }
    append(writer, '"');
}

// A listing's number: the shortest text of all ("1e+06" over "1000000"), with the non-finite
// values it has no room to refuse written as finite stand-ins.
void appendListingDouble(JsonWriter& writer, double value) {
    if (std::isnan(value) || value == 0) {
        append(writer, '0');  // no "-0"
    } else if (std::isinf(value)) {
        append(writer, value > 0 ? std::string_view("1e308") : std::string_view("-1e308"));
    } else {
        // The shortest form of a double needs at most 24 characters, as in
        // -2.2250738585072014e-308, so the conversion always fits.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        append(writer, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }
}

}  // namespace

void beginObject(JsonWriter& writer) {
    beginValue(writer);
    append(writer, '{');
    writer.needsComma = false;
}

void endObject(JsonWriter& writer) {
    append(writer, '}');
    // The closed container is itself a finished value of its parent, even when empty, so whatever
    // follows it needs a comma.
    writer.needsComma = true;
}

void beginArray(JsonWriter& writer) {
    beginValue(writer);
    append(writer, '[');
    writer.needsComma = false;
}

void endArray(JsonWriter& writer) {
    append(writer, ']');
    writer.needsComma = true;
}

void writeKey(JsonWriter& writer, std::string_view key) {
    beginValue(writer);
    appendQuoted(writer, key);
    append(writer, ':');
    // The value must follow the colon directly. In {"a":1,"b":2} the 1 finds the flag clear and
    // sets it again, so the comma comes out before "b".
    writer.needsComma = false;
}

void writeString(JsonWriter& writer, std::string_view text) {
    beginValue(writer);
    appendQuoted(writer, text);
}

void writeInt64(JsonWriter& writer, std::int64_t value) {
    beginValue(writer);
    // The longest value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    append(writer, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void writeDouble(JsonWriter& writer, double value) {
    beginValue(writer);
    if (writer.form == JsonForm::listing) {
        appendListingDouble(writer, value);
        return;
    }
    if (!std::isfinite(value)) {
        writer.failed = true;
        return;
    }
    // The fewest digits that read back as the same double. Plain decimals for the magnitudes
    // people write (dates, durations), as JavaScript does, so 787000000 is not "7.87e+08";
    // exponent form only beyond them, which is still valid JSON ("1e+22", "5e-324").
    char buffer[64];
    // Taking the magnitude gives negative numbers the same bounds. The longest fixed text comes
    // near 1e-6, where leading zeros join up to 17 digits, and still fits the buffer.
    double magnitude = std::fabs(value);
    std::chars_format format =
        (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) ? std::chars_format::fixed : std::chars_format::general;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    append(writer, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void writeBoolean(JsonWriter& writer, bool value) {
    beginValue(writer);
    append(writer, value ? std::string_view("true") : std::string_view("false"));
}

void writeNull(JsonWriter& writer) {
    beginValue(writer);
    append(writer, "null");
}

void writeBase64(JsonWriter& writer, std::span<const std::uint8_t> bytes) {
    beginValue(writer);
    append(writer, '"');
    // The Base64 alphabet holds nothing that JSON must escape, so the bytes skip appendQuoted.
    appendBase64(bytes, writer.text);
    append(writer, '"');
}

void failWriter(JsonWriter& writer) { writer.failed = true; }

std::optional<platform::Bytes> finishJson(JsonWriter&& writer) {
    if (writer.failed) return std::nullopt;
    return std::move(writer.text);
}

// Failure shows only as an empty string here, whereas finishJson tells it apart with nullopt.
std::string finishJsonText(JsonWriter&& writer) {
    if (writer.failed) return {};
    return std::string(platform::asText(writer.text));
}

}  // namespace orvel::json
