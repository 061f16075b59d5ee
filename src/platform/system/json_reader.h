#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::json {

// A strict reader of JSON text (RFC 8259). A document is accepted only when all of it is one
// JSON value with optional whitespace around it, the text is valid UTF-8 (no overlong forms, no
// surrogates), every escape is valid (a \u escape of a surrogate only as a proper pair), no
// string holds a raw control character, and no object holds the same key twice: a duplicate key
// rejects the document, so that no two readers can disagree about what it says. Nesting deeper
// than maxNestingDepth, and documents of 4 GiB or more, are rejected as well.
//
// The parse checks everything once and records a flat list of nodes; strings without escapes
// stay where they are in the source, so a long string (Base64 artwork) is never copied.

inline constexpr std::size_t maxNestingDepth = 256;

enum class JsonKind : std::uint8_t { null, boolean, number, string, array, object };

struct JsonNode {
    JsonKind kind = JsonKind::null;
    // boolean: its value; string: the text lies in the document's unescaped buffer, not the source.
    bool flag = false;
    // string or number: where its text starts and how long it is.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // array or object: the index one past its last node, so that it can be stepped over.
    std::uint32_t end = 0;
};

struct JsonDocument {
    std::string_view source;  // the parsed text; it must outlive the document
    std::vector<JsonNode> nodes;
    std::string unescaped;  // the decoded text of strings that hold escapes
};

// A value inside a document: a document and a node index.
struct JsonValue {
    const JsonDocument* document = nullptr;
    std::uint32_t index = 0;
};

std::optional<JsonDocument> parseJson(std::span<const std::uint8_t> text);
std::optional<JsonDocument> parseJson(std::string_view text);

// Inline: a record's decoding asks these for every field.
inline JsonValue rootOf(const JsonDocument& document) { return JsonValue{&document, 0}; }
inline JsonKind kindOf(JsonValue value) { return value.document->nodes[value.index].kind; }

inline std::optional<std::string_view> stringOf(JsonValue value) {
    const JsonNode& node = value.document->nodes[value.index];
    if (node.kind != JsonKind::string) return std::nullopt;
    const char* base = node.flag ? value.document->unescaped.data() : value.document->source.data();
    return std::string_view(base + node.offset, node.length);
}

inline std::optional<bool> booleanOf(JsonValue value) {
    const JsonNode& node = value.document->nodes[value.index];
    if (node.kind != JsonKind::boolean) return std::nullopt;
    return node.flag;
}
// A number whose value is a whole number within the signed 64-bit range, whatever its spelling
// ("12", "12.0" and "1.2e1" are all 12); anything else gives nothing.
std::optional<std::int64_t> int64Of(JsonValue value);
// A number as the nearest double; nothing when its magnitude lies beyond the double range.
std::optional<double> doubleOf(JsonValue value);

// The value under key in an object; nothing when the key is missing or value is no object.
std::optional<JsonValue> memberOf(JsonValue object, std::string_view key);
// The same, looking from the member after the one found last (wrapping round), so that reading
// an object's fields in the order they were written finds each at the first look. The answer
// is the same as memberOf's: an object never holds a key twice.
struct MemberLookup {
    explicit MemberLookup(JsonValue object) : object(object), cursor(object.index + 1) {}
    std::optional<JsonValue> member(std::string_view key);

    JsonValue object;
    std::uint32_t cursor;  // the node of the key to compare first
};
std::uint32_t elementCount(JsonValue container);

// Calls visit(element) for each element of an array in order, stopping at the first false.
// Returns false when value is no array or a visit returned false.
template <typename Visit>
bool forEachElement(JsonValue array, Visit&& visit);

// The node after value and everything inside it.
inline std::uint32_t nextSiblingIndex(JsonValue value) {
    const JsonNode& node = value.document->nodes[value.index];
    return (node.kind == JsonKind::array || node.kind == JsonKind::object) ? node.end : value.index + 1;
}

template <typename Visit>
bool forEachElement(JsonValue array, Visit&& visit) {
    if (kindOf(array) != JsonKind::array) return false;
    std::uint32_t end = array.document->nodes[array.index].end;
    for (std::uint32_t index = array.index + 1; index < end;) {
        JsonValue element{array.document, index};
        if (!visit(element)) return false;
        index = nextSiblingIndex(element);
    }
    return true;
}

namespace detail {

// memcmp(...) == 0 for the short keys of records, without the call: two loads that overlap
// cover 4 to 16 bytes, and none reads outside either text.
inline bool sameBytes(const char* left, const char* right, std::size_t size) {
    if (size >= 8 && size <= 16) {
        std::uint64_t leftHead, rightHead, leftTail, rightTail;
        std::memcpy(&leftHead, left, 8);
        std::memcpy(&rightHead, right, 8);
        std::memcpy(&leftTail, left + size - 8, 8);
        std::memcpy(&rightTail, right + size - 8, 8);
        return ((leftHead ^ rightHead) | (leftTail ^ rightTail)) == 0;
    }
    if (size >= 4 && size < 8) {
        std::uint32_t leftHead, rightHead, leftTail, rightTail;
        std::memcpy(&leftHead, left, 4);
        std::memcpy(&rightHead, right, 4);
        std::memcpy(&leftTail, left + size - 4, 4);
        std::memcpy(&rightTail, right + size - 4, 4);
        return ((leftHead ^ rightHead) | (leftTail ^ rightTail)) == 0;
    }
    if (size < 4) {
        for (std::size_t index = 0; index < size; ++index) {
            if (left[index] != right[index]) return false;
        }
        return true;
    }
    return std::memcmp(left, right, size) == 0;
}

}  // namespace detail

// Inline: a record's decoding asks for every field.
inline std::optional<JsonValue> MemberLookup::member(std::string_view key) {
    const JsonNode& node = object.document->nodes[object.index];
    if (node.kind != JsonKind::object) return std::nullopt;
    const JsonDocument& document = *object.document;
    auto search = [&](std::uint32_t from, std::uint32_t to) -> std::optional<std::uint32_t> {
        for (std::uint32_t index = from; index < to;) {
            const JsonNode& keyNode = document.nodes[index];
            if (keyNode.length == key.size()) {
                const char* base = keyNode.flag ? document.unescaped.data() : document.source.data();
                if (detail::sameBytes(base + keyNode.offset, key.data(), key.size())) return index;
            }
            index = nextSiblingIndex(JsonValue{&document, index + 1});
        }
        return std::nullopt;
    };
    std::optional<std::uint32_t> found = search(cursor, node.end);
    if (!found) found = search(object.index + 1, cursor);
    if (!found) return std::nullopt;
    JsonValue value{&document, *found + 1};
    // The next lookup starts at the member after this one (or at the first, past the end).
    const std::uint32_t next = nextSiblingIndex(value);
    cursor = next < node.end ? next : object.index + 1;
    return value;
}

}  // namespace orvel::json
