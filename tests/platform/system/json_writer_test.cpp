/*
 * Drives JsonWriter through its write calls and compares the finished text. A writer in the
 * default form fails the whole document on a non-finite double or invalid UTF-8, while one in the
 * listing form substitutes something and carries on. Each test moves its writer into finishJson,
 * which yields optional bytes, or finishJsonText, which yields an empty string after a failure.
 */
#include "platform/system/json_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace orvel::json {
namespace {

using namespace std::string_literals;

// The marker for a failed document is not JSON, so it cannot equal an expected text and shows up
// plainly in the test output.
std::string finishedText(JsonWriter&& writer) {
    std::optional<platform::Bytes> bytes = finishJson(std::move(writer));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}

TEST(JsonWriterTest, DoublesUseTheFewestDigitsThatReadBack) {
    struct Case {
        double value;
        std::string expected;
    };
    // The notation changes with magnitude: 1e20 is still written out in full and 1e21 takes an
    // exponent, while 0.000001 stays fixed and 1.5e-7 does not. Negative zero keeps its sign.
    const Case cases[] = {
        {787000000.0, "787000000"},
        {787000000.25, "787000000.25"},
        {0.1, "0.1"},
        {-3.5, "-3.5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.000001, "0.000001"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-07"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& testCase : cases) {
        JsonWriter writer;
        writeDouble(writer, testCase.value);
        std::string text = finishedText(std::move(writer));
        EXPECT_EQ(text, testCase.expected);
        // NaN equals nothing, itself included, so if from_chars parses nothing and leaves this
        // value alone, the comparison below fails. That comparison treats 0 and -0 as equal; only
        // the text check tells them apart.
        double readBack = std::nan("");
        std::from_chars(text.data(), text.data() + text.size(), readBack);
        EXPECT_EQ(readBack, testCase.value) << text;
    }
}

TEST(JsonWriterTest, NonFiniteDoublesFailTheDocument) {
    for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
        JsonWriter writer;
        // The array is closed after the bad value, so the failure has to outlast later calls that
        // succeed on their own.
        beginArray(writer);
        writeDouble(writer, value);
        endArray(writer);
        EXPECT_FALSE(finishJson(std::move(writer)).has_value());
    }
}

TEST(JsonWriterTest, StringsAreEscapedOnlyWhereJsonRequires) {
    JsonWriter writer;
    // The zero byte is added as a char because the plain literal after it is appended only up to
    // its terminator. Slash and 0x7F pass through unescaped, and the hex digits of an escape are
    // lower case.
    writeString(writer, "q\" b\\ s/ \b\f\n\r\t \x01\x1F\x7F "s + '\0' + " \xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_EQ(finishedText(std::move(writer)),
              "\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001f\x7F \\u0000 \xC3\xA9\xF0\x9F\x8E\xB5\"");
}

TEST(JsonWriterTest, InvalidUtf8FailsTheDocument) {
    // A truncated sequence, a lead followed by an ASCII byte, the surrogate U+D800, a byte that
    // UTF-8 never uses, and a bad byte at offset 21, behind a long valid run.
    for (std::string text : {"\xC3"s, "\xC3\x28"s, "\xED\xA0\x80"s, "\xFF"s, "ok for a while, then \x80"s}) {
        JsonWriter writer;
        writeString(writer, text);
        EXPECT_FALSE(finishJson(std::move(writer)).has_value()) << text;
    }
}

TEST(JsonWriterTest, AListingWritesEveryDoubleInItsShortestTextAndNeverFails) {
    struct Case {
        double value;
        std::string expected;
    };
    // The shorter notation wins: 7.87e+08 takes 8 characters against 9 for 787000000, but
    // 787000000.25 is shorter written out. Infinities become 1e308 with their sign, and NaN and
    // negative zero become 0.
    const Case cases[] = {
        {787000000.0, "7.87e+08"},
        {787000000.25, "787000000.25"},
        {1e6, "1e+06"},
        {0.000001, "1e-06"},
        {0.45, "0.45"},
        {-3.5, "-3.5"},
        {-0.0, "0"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "1e308"},
        {-std::numeric_limits<double>::infinity(), "-1e308"},
        {std::nan(""), "0"},
    };
    for (const Case& testCase : cases) {
        JsonWriter writer{.form = JsonForm::listing};
        beginArray(writer);
        writeDouble(writer, testCase.value);
        endArray(writer);
        EXPECT_EQ(finishJsonText(std::move(writer)), "[" + testCase.expected + "]") << testCase.value;
    }
}

TEST(JsonWriterTest, AListingEscapesControlsAsCodePointsAndReplacesBytesThatAreNotUtf8) {
    JsonWriter writer{.form = JsonForm::listing};
    beginObject(writer);
    writeKey(writer, "k\xFF");
    // Each rejected byte gets its own U+FFFD: the surrogate ED A0 80 gives three and F4 90 80 80
    // gives four. In C3 28 only the C3 is replaced, and the 28 survives as an opening parenthesis.
    writeString(writer, "q\" b\\ \b\f\n\r\t \x01\x7F "s + '\0' + " \xC3\xA9\xF0\x9F\x8E\xB5 | \xC3 \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80");
    endObject(writer);
    EXPECT_EQ(finishJsonText(std::move(writer)),
              "{\"k\xEF\xBF\xBD\":\"q\\\" b\\\\ \\u0008\\u000c\\n\\r\\t \\u0001\x7F \\u0000 \xC3\xA9\xF0\x9F\x8E\xB5 | "
              "\xEF\xBF\xBD \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST(JsonWriterTest, TheTextOfAFailedWriterIsEmpty) {
    JsonWriter writer{.form = JsonForm::listing};
    writeString(writer, "kept until");
    // Text already written must not leak out once the writer has failed.
    failWriter(writer);
    EXPECT_EQ(finishJsonText(std::move(writer)), "");

    JsonWriter document;
    writeString(document, "\xFF");
    EXPECT_EQ(finishJsonText(std::move(document)), "");
}

TEST(JsonWriterTest, SeparatorsFollowTheNesting) {
    JsonWriter writer;
    beginObject(writer);
    writeKey(writer, "a");
    beginArray(writer);
    beginObject(writer);
    endObject(writer);
    beginArray(writer);
    endArray(writer);
    // The smallest 64-bit value has no positive counterpart, so a writer that negated it before
    // printing digits would overflow.
    writeInt64(writer, std::numeric_limits<std::int64_t>::min());
    writeNull(writer);
    endArray(writer);
    writeKey(writer, "b");
    writeBoolean(writer, false);
    writeKey(writer, "c");
    // Four bytes leave one over after the first group of three: "foo" gives Zm9v and "b" gives Yg
    // with two padding signs.
    writeBase64(writer, platform::bytesFromText("foob"));
    endObject(writer);
    EXPECT_EQ(finishedText(std::move(writer)), R"({"a":[{},[],-9223372036854775808,null],"b":false,"c":"Zm9vYg=="})");
}

}  // namespace
}  // namespace orvel::json
