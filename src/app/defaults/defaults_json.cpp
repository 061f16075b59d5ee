/*
 * Turns stored defaults values into JSON text, each through a JsonWriter of its own. The suite
 * form converts entry after entry and joins the finished pieces by hand with braces, commas and
 * colons. Success is judged when a writer is finished, so callers get either complete text or
 * nothing, never a partial result.
 */
#include "app/defaults/defaults_json.h"

#include <cmath>

#include "platform/system/json_writer.h"

namespace orvel::app {

namespace {

// JSON has no tokens for NaN or the infinities, so these go out as strings, and a reader must
// accept a string where it expects a number.
void writeNumber(json::JsonWriter& writer, double number) {
    if (std::isnan(number)) json::writeString(writer, "NaN");
    else if (std::isinf(number)) json::writeString(writer, number > 0 ? "Infinity" : "-Infinity");
    else json::writeDouble(writer, number);
}

std::string textOf(platform::Bytes&& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::optional<std::string> defaultsValueJson(const platform::DefaultsValue& value) {
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "type");
    json::writeString(writer, platform::defaultsTypeName(value));
    json::writeKey(writer, "value");
    std::visit(
        [&](const auto& stored) {
            using Stored = std::decay_t<decltype(stored)>;
            // Each stored type compiles only its own branch. A type added to the variant without a
            // branch here would fall to the last one, the boolean's.
            if constexpr (std::is_same_v<Stored, platform::Bytes>) json::writeBase64(writer, stored);
            else if constexpr (std::is_same_v<Stored, std::string>) json::writeString(writer, stored);
            else if constexpr (std::is_same_v<Stored, platform::Date>) writeNumber(writer, stored.secondsSince1970());
            else if constexpr (std::is_same_v<Stored, std::int64_t>) json::writeInt64(writer, stored);
            else if constexpr (std::is_same_v<Stored, double>) writeNumber(writer, stored);
            else json::writeBoolean(writer, stored);
        },
        value);
    json::endObject(writer);
    auto text = json::finishJson(std::move(writer));
    if (!text) return std::nullopt;
    return textOf(std::move(*text));
}

std::optional<std::string> defaultsSuiteJson(const std::vector<std::pair<std::string, platform::DefaultsValue>>& values,
                                             std::string& failedKey) {
    std::string output = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        // The key needs a writer too, for its quotes and escapes: a key holding a double quote
        // would otherwise end its string early.
        json::JsonWriter keyWriter;
        json::writeString(keyWriter, key);
        auto keyText = json::finishJson(std::move(keyWriter));
        auto valueText = defaultsValueJson(value);
        if (!keyText || !valueText) {
            failedKey = key;
            return std::nullopt;
        }
        // The comma goes before each entry but the first, so no entries give {}.
        if (!first) output += ',';
        first = false;
        output += textOf(std::move(*keyText));
        output += ':';
        output += *valueText;
    }
    output += '}';
    return output;
}

}  // namespace orvel::app
