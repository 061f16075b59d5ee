/*
 * Compares the keys in an encoded record with those its decoder depends on. It decodes the
 * untouched text, walks the located object to collect its keys, then capitalises one key at a time
 * and expects decoding to fail or give another record.
 */
#include "support/json_record_keys.h"

#include <gtest/gtest.h>

namespace orvel::testing {

void expectKeysWrittenAreKeysRead(const platform::Bytes& text, const JsonObjectLocator& locate,
                                  const DecodesBack& decodesBack, const std::vector<std::string>& keys) {
    EXPECT_TRUE(decodesBack(text)) << "the record does not survive its own text";
    std::optional<json::JsonDocument> document = json::parseJson(text);
    ASSERT_TRUE(document);
    std::optional<json::JsonValue> object = locate(json::rootOf(*document));
    ASSERT_TRUE(object && json::kindOf(*object) == json::JsonKind::object);

    // An object's nodes are its keys, each followed by its value.
    std::vector<std::string> written;
    std::vector<std::uint32_t> keyOffsets;
    const std::uint32_t end = document->nodes[object->index].end;
    for (std::uint32_t index = object->index + 1; index < end;) {
        const json::JsonValue key{&*document, index};
        written.emplace_back(*json::stringOf(key));
        keyOffsets.push_back(document->nodes[index].offset);  // plain keys stay in the source
        // The value sits right after its key; stepping to the value's sibling skips everything
        // nested in it, so inner keys are not collected.
        index = json::nextSiblingIndex(json::JsonValue{&*document, index + 1});
    }
    EXPECT_EQ(written, keys);

    for (std::size_t position = 0; position < written.size(); ++position) {
        // Each round starts from the original text, so exactly one key differs. The length is
        // unchanged, which keeps the offsets valid.
        platform::Bytes renamed = text;
        std::uint8_t& first = renamed[keyOffsets[position]];
        ASSERT_TRUE(first >= 'a' && first <= 'z') << written[position];
        first = static_cast<std::uint8_t>(first - 'a' + 'A');  // "title" becomes "Title", a key no one reads
        ASSERT_TRUE(json::parseJson(renamed));
        EXPECT_FALSE(decodesBack(renamed)) << '"' << written[position] << "\" is written but never read";
    }
}

}  // namespace orvel::testing
