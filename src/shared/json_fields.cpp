/*
 * Decodes and encodes the basic values of the shared JSON records, with stricter rules for URL and
 * UUID text. The field templates pick among these overloads by the member's type. Decoders return
 * false and leave the output alone when the JSON type is wrong. Encoders return nothing, so text
 * that breaks a rule is reported by failing the writer, which the caller finishes at the end.
 */
#include "shared/json_fields.h"

#include "platform/system/base64.h"
#include "platform/system/uuid.h"
#include "shared/url_reference.h"

namespace orvel::json {
namespace {

// Changes ASCII letters alone and ignores the process's locale, which is enough for the
// hexadecimal digits of a UUID.
std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return result;
}

}  // namespace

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
    // The number counts from 2001, not 1970: 0 is 2001-01-01 00:00:00 UTC.
    output = platform::Date::fromSecondsSinceReferenceDate(*seconds);
    return true;
}

bool decodeValue(JsonValue value, platform::Bytes& output) {
    std::optional<std::string_view> text = stringOf(value);
    if (!text) return false;
    // The decoder below appends, so whatever the output held has to go first.
    output.clear();
    return appendDecodedBase64(*text, output);
}

bool readURLField(MemberLookup& object, std::string_view key, std::optional<std::string>& output) {
    if (!readField(object, key, output)) return false;
    // An absent or null URL passes as an empty optional. A present one must be a valid reference;
    // when it is not, `output` already holds the rejected text, so callers must heed the result.
    return !output || isValidURLReference(*output);
}

bool readURLField(JsonValue object, std::string_view key, std::optional<std::string>& output) {
    MemberLookup lookup(object);
    return readURLField(lookup, key, output);
}

bool readUUIDField(JsonValue object, std::string_view key, std::string& output) {
    // Builds a lookup for this one field; code that reads several fields of an object shares one
    // lookup through the other overload.
    MemberLookup lookup(object);
    return readUUIDField(lookup, key, output);
}

bool readUUIDField(MemberLookup& object, std::string_view key, std::string& output) {
    std::optional<JsonValue> value = object.member(key);
    // Unlike a URL, a UUID is required: a missing key fails here, and a null fails the string test
    // below.
    if (!value) return false;
    std::optional<std::string_view> text = stringOf(*value);
    if (!text || !platform::isUUIDString(*text)) return false;
    output = upperCased(*text);
    return true;
}

void encodeValue(JsonWriter& writer, const std::string& text) { writeString(writer, text); }

void encodeValue(JsonWriter& writer, std::int64_t value) { writeInt64(writer, value); }

void encodeValue(JsonWriter& writer, bool value) { writeBoolean(writer, value); }

// The very double the host wrote: a date is held as seconds since 2001, so nothing is converted.
void encodeValue(JsonWriter& writer, platform::Date date) { writeDouble(writer, date.secondsSinceReferenceDate()); }

void encodeValue(JsonWriter& writer, const platform::Bytes& bytes) { writeBase64(writer, bytes); }

void writeURLField(JsonWriter& writer, std::string_view key, const std::optional<std::string>& url) {
    if (!url) return;
    // Checked before the key is written, with the same test the reader uses, so that what is
    // written can be read back.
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
    // Reading and writing both convert to upper case, so an identifier held in lower case comes
    // back from a round trip with different text.
    writeField(writer, key, upperCased(uuid));
}

}  // namespace orvel::json
