#include "platform/bundle/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace orvel::platform {
namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using OwnedPlist = std::unique_ptr<void, PlistDeleter>;

std::string takeString(char* text) {
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

std::optional<PropertyListValue> convert(plist_t node, int depth) {
    if (!node || depth > maximumPropertyListDepth) return std::nullopt;
    PropertyListValue value;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        value.kind = PropertyListValue::Kind::boolean;
        value.boolean = flag != 0;
        break;
    }
    case PLIST_UINT: {
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        value.kind = PropertyListValue::Kind::integer;
        value.unsignedInteger = number;
        value.integer = static_cast<std::int64_t>(number);
        break;
    }
    case PLIST_REAL: {
        value.kind = PropertyListValue::Kind::real;
        plist_get_real_val(node, &value.real);
        break;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        value.kind = PropertyListValue::Kind::string;
        value.string = takeString(text);
        break;
    }
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        value.kind = PropertyListValue::Kind::string;
        value.string = takeString(text);
        break;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        value.kind = PropertyListValue::Kind::data;
        if (bytes) value.data.assign(bytes, bytes + length);
        std::free(bytes);
        break;
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        value.kind = PropertyListValue::Kind::date;
        value.date = Date::fromSecondsSinceReferenceDate(seconds + microseconds / 1e6);
        break;
    }
    case PLIST_UID: {
        std::uint64_t number = 0;
        plist_get_uid_val(node, &number);
        value.kind = PropertyListValue::Kind::uid;
        value.unsignedInteger = number;
        break;
    }
    case PLIST_ARRAY: {
        value.kind = PropertyListValue::Kind::array;
        std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t index = 0; index < count; ++index) {
            auto element = convert(plist_array_get_item(node, index), depth + 1);
            if (!element) return std::nullopt;
            value.array.push_back(std::move(*element));
        }
        break;
    }
    case PLIST_DICT: {
        value.kind = PropertyListValue::Kind::dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator) return std::nullopt;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto element = convert(item, depth + 1);
            std::string keyText = takeString(key);
            if (!element) {
                std::free(iterator);
                return std::nullopt;
            }
            value.dictionary.push_back({std::move(keyText), std::move(*element)});
        }
        std::free(iterator);
        break;
    }
    default:
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<PropertyListValue> propertyListFromData(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    OwnedPlist owned(root);
    if (!root) return std::nullopt;
    return convert(root, 0);
}

const PropertyListValue* dictionaryValue(const PropertyListValue& dictionary, std::string_view key) {
    if (dictionary.kind != PropertyListValue::Kind::dictionary) return nullptr;
    for (const auto& entry : dictionary.dictionary) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

std::optional<std::string> dictionaryString(const PropertyListValue& dictionary, std::string_view key) {
    const auto* value = dictionaryValue(dictionary, key);
    if (!value || value->kind != PropertyListValue::Kind::string) return std::nullopt;
    return value->string;
}

}  // namespace orvel::platform
