#include "shared/json_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
    // Dates are held as seconds since 1970; the text must not pick up the error of the shift.
    const char* texts[] = {"0",        "0.1",       "787654321.125", "787654321.123", "-978307199.5", "-978307200",
                           "1e+300",   "-1e+300",   "0.000001",      "5000000000.7",  "123.456789",   "-0.3"};
    for (const char* text : texts) {
        std::optional<platform::Date> date = decodeDate(text);
        ASSERT_TRUE(date.has_value()) << text;
        EXPECT_EQ(encodeDate(*date), text);
    }
}

TEST(JsonDateTest, WrittenDatesReadBackAsTheSameDate) {
    // Dates a JSON number can reach; a moment such as 1e-300 s after 1970 is not one of them, as
    // no double of seconds since 2001 lands there.
    const double secondsSince1970[] = {0.0,
                                       std::ldexp(1.0, -23),
                                       978307200.0,
                                       978307200.0 + 1.0 / 3.0,
                                       std::nextafter(1766065233.0, 0.0),
                                       4.5e15 + 0.5,
                                       std::ldexp(1.0, 60) + 256.0,
                                       std::ldexp(1.0, 60) + 512.0,
                                       -std::ldexp(1.0, 61) + 1024.0,
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max()};
    for (double seconds : secondsSince1970) {
        platform::Date date{seconds};
        std::optional<platform::Date> decoded = decodeDate(encodeDate(date));
        ASSERT_TRUE(decoded.has_value()) << encodeDate(date);
        EXPECT_EQ(decoded->secondsSince1970, seconds) << encodeDate(date);
    }
}

}  // namespace
}  // namespace orvel::json
