#include "shared/json_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::json {
namespace {

std::optional<platform::Date> decodeDate(const std::string& text) {
    std::optional<JsonDocument> document = parseJson(text);
    if (!document) return std::nullopt;
    platform::Date date;
    if (!decodeValue(rootOf(*document), date)) return std::nullopt;
    return date;
}

std::string encodeDate(platform::Date date) {
    JsonWriter writer;
    encodeValue(writer, date);
    std::optional<platform::Bytes> bytes = finishJson(std::move(writer));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}

TEST(JsonDateTest, ADateIsWrittenBackAsTheHostWroteIt) {
    // The shortest text of the very double read, so a host that wrote the shortest form gets its text back.
    const char* texts[] = {"0",        "0.1",       "787654321.125", "787654321.123", "-978307199.5", "-978307200",
                           "1e+300",   "-1e+300",   "0.000001",      "5000000000.7",  "123.456789",   "-0.3"};
    for (const char* text : texts) {
        std::optional<platform::Date> date = decodeDate(text);
        ASSERT_TRUE(date.has_value()) << text;
        EXPECT_EQ(encodeDate(*date), text);
    }
}

}  // namespace
}  // namespace orvel::json
