#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/bytes.h"
#include "platform/system/date.h"

namespace orvel::platform {

struct PropertyListEntry;

// A parsed property list (XML or binary), as a plain tree.
struct PropertyListValue {
    enum class Kind { boolean, integer, real, string, data, date, array, dictionary, uid };
    Kind kind = Kind::string;
    bool boolean = false;
    std::int64_t integer = 0;  // integers above INT64_MAX keep their bits (unsignedInteger holds them)
    std::uint64_t unsignedInteger = 0;
    double real = 0;
    std::string string;
    Bytes data;
    Date date;
    std::vector<PropertyListValue> array;
    std::vector<PropertyListEntry> dictionary;  // document order
    friend bool operator==(const PropertyListValue&, const PropertyListValue&) = default;
};

struct PropertyListEntry {
    std::string key;
    PropertyListValue value;
    friend bool operator==(const PropertyListEntry&, const PropertyListEntry&) = default;
};

// NSPropertyListSerialization propertyListWithData:options:0: nothing when the bytes are not a
// property list (or nest deeper than maximumPropertyListDepth).
std::optional<PropertyListValue> propertyListFromData(std::span<const std::uint8_t> bytes);
inline constexpr int maximumPropertyListDepth = 256;

// The value under `key` of a dictionary; nothing for another kind or a missing key.
const PropertyListValue* dictionaryValue(const PropertyListValue& dictionary, std::string_view key);
// The string under `key`, only if it is a string.
std::optional<std::string> dictionaryString(const PropertyListValue& dictionary, std::string_view key);

}  // namespace orvel::platform
