#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/system/bytes.h"
#include "platform/system/date.h"
#include "platform/system/json_reader.h"
#include "platform/system/json_writer.h"
#include "platform/system/raw_value.h"

// The value encodings shared with the host application, and the field rules of its records:
// a required key that is missing or null fails; an optional key that is missing or null is
// absent; a present value of the wrong type fails, optional or not. Dates are seconds since
// 2001-01-01 00:00:00 UTC, bytes Base64, enumerations their raw strings.
namespace orvel::json {

// Each gives false when the value has the wrong type or is no valid value of its kind.
bool decodeValue(JsonValue value, std::string& output);
bool decodeValue(JsonValue value, std::int64_t& output);
bool decodeValue(JsonValue value, bool& output);
bool decodeValue(JsonValue value, platform::Date& output);
bool decodeValue(JsonValue value, platform::Bytes& output);

template <typename E>
concept RawValueEnumeration = std::is_enum_v<E> && requires { platform::RawValues<E>::names; };

template <RawValueEnumeration E>
bool decodeValue(JsonValue value, E& output) {
    std::optional<std::string_view> text = stringOf(value);
    if (!text) return false;
    std::optional<E> parsed = platform::fromRawValue<E>(*text);
    if (!parsed) return false;
    output = *parsed;
    return true;
}

template <typename T>
bool decodeValue(JsonValue value, std::vector<T>& output) {
    if (kindOf(value) != JsonKind::array) return false;
    output.clear();
    output.reserve(elementCount(value));
    return forEachElement(value, [&](JsonValue element) {
        if (kindOf(element) == JsonKind::null) return false;  // a list of values, not of optionals
        T decoded{};
        if (!decodeValue(element, decoded)) return false;
        output.push_back(std::move(decoded));
        return true;
    });
}

template <typename T>
bool readField(MemberLookup& object, std::string_view key, T& output) {
    std::optional<JsonValue> value = object.member(key);
    if (!value || kindOf(*value) == JsonKind::null) return false;
    return decodeValue(*value, output);
}

template <typename T>
bool readField(MemberLookup& object, std::string_view key, std::optional<T>& output) {
    std::optional<JsonValue> value = object.member(key);
    if (!value || kindOf(*value) == JsonKind::null) {
        output.reset();
        return true;
    }
    T decoded{};
    if (!decodeValue(*value, decoded)) return false;
    output = std::move(decoded);
    return true;
}

template <typename T>
bool readField(JsonValue object, std::string_view key, T& output) {
    MemberLookup lookup(object);
    return readField(lookup, key, output);
}

// A URL held as its text: a string that is a valid URI reference.
bool readURLField(MemberLookup& object, std::string_view key, std::optional<std::string>& output);
bool readURLField(JsonValue object, std::string_view key, std::optional<std::string>& output);
// A UUID in its canonical hyphenated form, either letter case; kept in upper case.
bool readUUIDField(MemberLookup& object, std::string_view key, std::string& output);
bool readUUIDField(JsonValue object, std::string_view key, std::string& output);

void encodeValue(JsonWriter& writer, const std::string& text);
void encodeValue(JsonWriter& writer, std::int64_t value);
void encodeValue(JsonWriter& writer, bool value);
void encodeValue(JsonWriter& writer, platform::Date date);
void encodeValue(JsonWriter& writer, const platform::Bytes& bytes);
void encodeValue(JsonWriter& writer, const char*) = delete;  // would otherwise pick the bool overload

template <RawValueEnumeration E>
void encodeValue(JsonWriter& writer, E value) {
    writeString(writer, platform::rawValue(value));
}

template <typename T>
void encodeValue(JsonWriter& writer, const std::vector<T>& list) {
    beginArray(writer);
    for (const T& element : list) encodeValue(writer, element);
    endArray(writer);
}

template <typename T>
void writeField(JsonWriter& writer, std::string_view key, const T& value) {
    writeKey(writer, key);
    encodeValue(writer, value);
}

// An absent optional is left out, never written as null.
template <typename T>
void writeField(JsonWriter& writer, std::string_view key, const std::optional<T>& value) {
    if (!value) return;
    writeKey(writer, key);
    encodeValue(writer, *value);
}

// A URL that is no valid URI reference fails the writer, since no reader would take it back.
void writeURLField(JsonWriter& writer, std::string_view key, const std::optional<std::string>& url);
// Written in upper case; text that is no UUID fails the writer.
void writeUUIDField(JsonWriter& writer, std::string_view key, const std::string& uuid);

// A record's JSON form is one table of its fields, in declaration order, that decoding and
// encoding both walk, so that no key is read that is not written or written that is not read.
// Whether a field is required follows from its member: an optional is optional.
enum class JsonFieldRule { plain, url, uuid };

template <typename Record, typename Member, JsonFieldRule rule>
struct JsonField {
    std::string_view key;
    Member Record::*member;

    bool read(MemberLookup& object, Record& record) const {
        if constexpr (rule == JsonFieldRule::url) {
            return readURLField(object, key, record.*member);
        } else if constexpr (rule == JsonFieldRule::uuid) {
            return readUUIDField(object, key, record.*member);
        } else {
            return readField(object, key, record.*member);
        }
    }

    void write(JsonWriter& writer, const Record& record) const {
        if constexpr (rule == JsonFieldRule::url) {
            writeURLField(writer, key, record.*member);
        } else if constexpr (rule == JsonFieldRule::uuid) {
            writeUUIDField(writer, key, record.*member);
        } else {
            writeField(writer, key, record.*member);
        }
    }
};

template <typename Record, typename Member>
constexpr JsonField<Record, Member, JsonFieldRule::plain> field(std::string_view key, Member Record::*member) {
    return {key, member};
}

template <typename Record>
constexpr JsonField<Record, std::optional<std::string>, JsonFieldRule::url> urlField(
    std::string_view key, std::optional<std::string> Record::*member) {
    return {key, member};
}

template <typename Record>
constexpr JsonField<Record, std::string, JsonFieldRule::uuid> uuidField(std::string_view key,
                                                                       std::string Record::*member) {
    return {key, member};
}

// Fails unless value is an object whose every field reads; record may then be partly written.
template <typename Record, typename... Fields>
bool decodeRecord(JsonValue value, Record& record, const std::tuple<Fields...>& fields) {
    if (kindOf(value) != JsonKind::object) return false;
    MemberLookup object(value);
    return std::apply([&](const Fields&... each) { return (each.read(object, record) && ...); }, fields);
}

template <typename Record, typename... Fields>
void encodeRecord(JsonWriter& writer, const Record& record, const std::tuple<Fields...>& fields) {
    beginObject(writer);
    std::apply([&](const Fields&... each) { (each.write(writer, record), ...); }, fields);
    endObject(writer);
}

// A whole document that is one record: nothing on any failure, never a partial record.
template <typename Record, typename... Fields>
std::optional<Record> decodeRecordDocument(std::span<const std::uint8_t> text, const std::tuple<Fields...>& fields) {
    std::optional<JsonDocument> document = parseJson(text);
    if (!document) return std::nullopt;
    Record record;
    if (!decodeRecord(rootOf(*document), record, fields)) return std::nullopt;
    return record;
}

// reserve: the bytes to set aside first, where the caller knows the text will be large.
template <typename Record, typename... Fields>
std::optional<platform::Bytes> encodeRecordDocument(const Record& record, const std::tuple<Fields...>& fields,
                                                    std::size_t reserve) {
    JsonWriter writer;
    writer.text.reserve(reserve);
    encodeRecord(writer, record, fields);
    return finishJson(std::move(writer));
}

}  // namespace orvel::json
