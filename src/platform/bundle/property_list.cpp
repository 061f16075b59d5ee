/*
 * Parses property list bytes with libplist and copies the resulting tree into plain values that
 * own their contents. Binary input is first scanned for strings holding a NUL, because libplist
 * would abort on them; other input goes straight to the parser. The libplist tree is freed once
 * the copy is made, and one node that cannot be converted makes the whole parse give nothing. The
 * lookup functions then work on the copied values alone.
 */
#include "platform/bundle/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace orvel::platform {
namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using OwnedPlist = std::unique_ptr<void, PlistDeleter>;

// Takes ownership of text that libplist allocated: it is copied, then freed. Null gives an empty
// string.
std::string takeString(char* text) {
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

// Copies a node and, recursively, its children. The root has depth 0, so a node at exactly
// maximumPropertyListDepth is still accepted and one below it is not; the limit bounds the
// recursion on deeply nested input.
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
    case PLIST_UINT:
        value.kind = PropertyListValue::Kind::integer;
        plist_get_uint_val(node, &value.unsignedInteger);
        // Both fields hold the same 64 bits. An unsigned value of 2^64 - 1 reads as -1 here, so
        // readers must choose the field that suits the range they expect.
        value.integer = static_cast<std::int64_t>(value.unsignedInteger);
        break;
    case PLIST_REAL: {
        value.kind = PropertyListValue::Kind::real;
        plist_get_real_val(node, &value.real);
        break;
    }
    case PLIST_STRING: {
        // By pointer and length: plist_get_string_val asserts on a string holding a NUL, which a
        // binary list can carry.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        value.kind = PropertyListValue::Kind::string;
        if (text) value.string.assign(text, length);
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
        std::uint64_t length = 0;
        // Borrowed from the node, not allocated, so it is copied and must not be freed, unlike the
        // key text above.
        const char* bytes = plist_get_data_ptr(node, &length);
        value.kind = PropertyListValue::Kind::data;
        if (bytes) value.data.assign(bytes, bytes + length);
        break;
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        value.kind = PropertyListValue::Kind::date;
        // The two parts become one number of seconds: 5 seconds and 500000 microseconds give 5.5.
        value.date = Date::fromSecondsSinceReferenceDate(seconds + microseconds / 1e6);
        break;
    }
    case PLIST_UID:
        value.kind = PropertyListValue::Kind::uid;
        plist_get_uid_val(node, &value.unsignedInteger);
        break;
    case PLIST_ARRAY: {
        value.kind = PropertyListValue::Kind::array;
        std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t index = 0; index < count; ++index) {
            auto element = convert(plist_array_get_item(node, index), depth + 1);
            // One bad element rejects the entire list instead of leaving a gap that would shift
            // later positions.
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
            // A null item marks the end of the dictionary, since the iteration call returns no
            // status.
            if (!item) {
                std::free(key);
                break;
            }
            auto element = convert(item, depth + 1);
            // The key is taken before the element is checked, so it is freed on the failing path
            // too.
            std::string keyText = takeString(key);
            if (!element) {
                // The iterator is a plain allocation owned by this function, so both ways out of
                // the loop must free it.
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

// Reads width bytes, most significant first: 01 02 gives 258. It checks no bounds, so callers must
// ensure the range lies inside bytes and width is at most 8.
std::uint64_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    std::uint64_t number = 0;
    for (std::size_t index = 0; index < width; ++index) number = (number << 8) | bytes[offset + index];
    return number;
}

// libplist 2.2 aborts (an assert) when it is asked for a key or string that holds a NUL, which
// the binary form can carry. Such a list, and one whose object table this scan cannot follow,
// counts as no property list.
bool binaryStringsHoldNoNul(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t headerSize = 8;
    constexpr std::size_t trailerSize = 32;
    if (bytes.size() < headerSize + trailerSize) return false;
    std::size_t trailer = bytes.size() - trailerSize;
    // In the 32-byte trailer, byte 6 is the width of a table entry, bytes 8 to 15 the object count
    // and bytes 24 to 31 the table's offset.
    std::size_t offsetWidth = bytes[trailer + 6];
    std::uint64_t objectCount = readBigEndian(bytes, trailer + 8, 8);
    std::uint64_t tableOffset = readBigEndian(bytes, trailer + 24, 8);
    if (offsetWidth < 1 || offsetWidth > 8) return false;
    if (tableOffset < headerSize || tableOffset > trailer) return false;
    // Dividing avoids the overflow that multiplying a huge count could cause. With 10 bytes of
    // table and 2-byte entries, at most 5 objects fit.
    if (objectCount > (trailer - tableOffset) / offsetWidth) return false;
    for (std::uint64_t object = 0; object < objectCount; ++object) {
        std::uint64_t offset = readBigEndian(bytes, tableOffset + object * offsetWidth, offsetWidth);
        // Objects must lie between the header and the offset table; this also makes the marker
        // read below stay in bounds.
        if (offset < headerSize || offset >= tableOffset) return false;
        std::uint8_t marker = bytes[offset];
        std::uint8_t type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;  // ASCII and UTF-16 strings
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = offset + 1;
        // A low nibble of 15 means the length follows as an integer object. For 5F 10 14, the
        // width is 1 << 0 = 1, the length is 20 and the text starts three bytes after the marker's
        // offset.
        if (length == 0x0F) {
            if (start >= tableOffset || (bytes[start] >> 4) != 0x1) return false;
            std::size_t width = std::size_t{1} << (bytes[start] & 0x0F);
            if (width > 8 || start + 1 + width > tableOffset) return false;
            length = readBigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        // The length counts characters, so a UTF-16 string occupies twice as many bytes.
        std::uint64_t unit = type == 0x5 ? 1 : 2;
        // start cannot exceed tableOffset here, so the subtraction does not wrap, and the division
        // keeps a huge length from overflowing.
        if (length > (tableOffset - start) / unit) return false;
        for (std::uint64_t index = 0; index < length; ++index) {
            std::size_t at = start + index * unit;
            // A UTF-16 unit is NUL only when both its bytes are zero: 00 41 passes, 00 00 does
            // not.
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0)) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<PropertyListValue> propertyListFromData(std::span<const std::uint8_t> bytes) {
    // plist_from_memory takes a 32-bit length, so larger input is refused before the cast below
    // could truncate it.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    constexpr std::string_view binaryMagic = "bplist00";
    bool binary = bytes.size() >= binaryMagic.size() &&
                  std::equal(binaryMagic.begin(), binaryMagic.end(), bytes.begin());
    // Must run before any libplist call, as an abort there could not be caught.
    if (binary && !binaryStringsHoldNoNul(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    OwnedPlist owned(root);
    // Parsing failure is recognised by the root staying null, not by a returned status.
    if (!root) return std::nullopt;
    return convert(root, 0);
}

// Returns the first entry with the key, so a later duplicate is not seen. The pointer belongs to
// the dictionary passed in and must not outlive it or a change to its entries.
const PropertyListValue* dictionaryValue(const PropertyListValue& dictionary, std::string_view key) {
    if (dictionary.kind != PropertyListValue::Kind::dictionary) return nullptr;
    for (const auto& entry : dictionary.dictionary) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

// Returns a copy, so the result may outlive the dictionary. A missing key and a value of another
// kind both give nothing, while an empty string counts as present.
std::optional<std::string> dictionaryString(const PropertyListValue& dictionary, std::string_view key) {
    const auto* value = dictionaryValue(dictionary, key);
    if (!value || value->kind != PropertyListValue::Kind::string) return std::nullopt;
    return value->string;
}

}  // namespace orvel::platform
