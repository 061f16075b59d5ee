#include "shared/json_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/system/base64.h"
#include "platform/system/uuid.h"
#include "shared/url_reference.h"

namespace orvel::json {
namespace {

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return result;
}

}  // namespace

double jsonSecondsForDate(platform::Date date) {
    // A date is held as seconds since 1970, so a JSON value such as 0.1 comes back from the
    // subtraction as 0.10000002384185791: the same date, but not the text the host wrote. Take
    // the value with the fewest significant digits that still reads back as this very date.
    double seconds = date.secondsSinceReferenceDate();
    if (!std::isfinite(seconds)) return seconds;
    auto readsBack = [&](double candidate) {
        return platform::Date::fromSecondsSinceReferenceDate(candidate) == date;
    };
    char buffer[40];
    for (int digits = 1; digits <= 17; ++digits) {
        auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::scientific, digits - 1);
        double candidate = 0;
        auto read = std::from_chars(buffer, written.ptr, candidate);
        if (read.ec == std::errc() && readsBack(candidate)) return candidate;
    }
    // Far from 2001 the subtraction can round away from the date; a neighbour may read back.
    for (double candidate = seconds, step = 0; step < 4; ++step) {
        candidate = std::nextafter(candidate, std::numeric_limits<double>::infinity());
        if (readsBack(candidate)) return candidate;
    }
    for (double candidate = seconds, step = 0; step < 4; ++step) {
        candidate = std::nextafter(candidate, -std::numeric_limits<double>::infinity());
        if (readsBack(candidate)) return candidate;
    }
    return seconds;
}

bool decodeValue(JsonValue value, std::string& output) {
    std::optional<std::string_view> text = stringOf(value);
    if (!text) return false;
    output.assign(*text);
    return true;
}

bool decodeValue(JsonValue value, std::int64_t& output) {
    std::optional<std::int64_t> number = int64Of(value);
    if (!number) return false;
    output = *number;
    return true;
}

bool decodeValue(JsonValue value, bool& output) {
    std::optional<bool> flag = booleanOf(value);
    if (!flag) return false;
    output = *flag;
    return true;
}

bool decodeValue(JsonValue value, platform::Date& output) {
    std::optional<double> seconds = doubleOf(value);
    if (!seconds) return false;
    output = platform::Date::fromSecondsSinceReferenceDate(*seconds);
    return true;
}

bool decodeValue(JsonValue value, platform::Bytes& output) {
    std::optional<std::string_view> text = stringOf(value);
    if (!text) return false;
    output.clear();
    return appendDecodedBase64(*text, output);
}

bool readURLField(JsonValue object, std::string_view key, std::optional<std::string>& output) {
    if (!readField(object, key, output)) return false;
    return !output || isValidURLReference(*output);
}

bool readUUIDField(JsonValue object, std::string_view key, std::string& output) {
    std::optional<JsonValue> value = memberOf(object, key);
    if (!value) return false;
    std::optional<std::string_view> text = stringOf(*value);
    if (!text || !platform::isUUIDString(*text)) return false;
    output = upperCased(*text);
    return true;
}

void encodeValue(JsonWriter& writer, const std::string& text) { writeString(writer, text); }

void encodeValue(JsonWriter& writer, std::int64_t value) { writeInt64(writer, value); }

void encodeValue(JsonWriter& writer, bool value) { writeBoolean(writer, value); }

void encodeValue(JsonWriter& writer, platform::Date date) { writeDouble(writer, jsonSecondsForDate(date)); }

void encodeValue(JsonWriter& writer, const platform::Bytes& bytes) { writeBase64(writer, bytes); }

void writeURLField(JsonWriter& writer, std::string_view key, const std::optional<std::string>& url) {
    if (!url) return;
    if (!isValidURLReference(*url)) {
        failWriter(writer);
        return;
    }
    writeField(writer, key, url);
}

void writeUUIDField(JsonWriter& writer, std::string_view key, const std::string& uuid) {
    if (!platform::isUUIDString(uuid)) {
        failWriter(writer);
        return;
    }
    writeField(writer, key, upperCased(uuid));
}

}  // namespace orvel::json
