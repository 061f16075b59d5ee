/*
 * Checks a JSON parser that yields either a whole document or nothing, and the accessors that read
 * from it. Two parameterized groups feed it malformed texts, one for the grammar and one for
 * UTF-8. The other tests parse a text, take its root with rootOf and go down through memberOf or
 * forEachElement to the accessors for single values, which give an empty optional when the kind
 * does not fit. Strings come back as views, so each test keeps its document in a local while it
 * reads.
 */
#include "platform/system/json_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orvel::json {
namespace {

using namespace std::string_literals;

// The name becomes part of the test's name, so within one instantiation it must be unique and made
// of letters and digits. The text is a std::string so that it can hold a zero byte.
struct TextCase {
    std::string name;
    std::string text;
};

// GoogleTest finds this through the namespace of TextCase and uses it when it shows a parameter;
// without it, failures would print the raw bytes of the struct.
void PrintTo(const TextCase& textCase, std::ostream* stream) { *stream << textCase.name; }

class MalformedJsonTest : public testing::TestWithParam<TextCase> {};

TEST_P(MalformedJsonTest, RejectsTheDocument) { EXPECT_FALSE(parseJson(GetParam().text).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Syntax, MalformedJsonTest,
    testing::Values(TextCase{"empty", ""}, TextCase{"whitespaceOnly", " \n"}, TextCase{"bareWord", "nul"},
                    TextCase{"capitalLiteral", "True"}, TextCase{"trailingComma", "[1,]"},
                    TextCase{"trailingCommaInObject", R"({"a":1,})"}, TextCase{"missingColon", R"({"a" 1})"},
                    TextCase{"singleQuotes", "{'a':1}"}, TextCase{"unquotedKey", "{a:1}"},
                    TextCase{"nonStringKey", "{1:1}"}, TextCase{"unclosedArray", "[1,2"},
                    TextCase{"unclosedObject", R"({"a":1)"}, TextCase{"unclosedString", R"(["abc)"},
                    TextCase{"mismatchedBrackets", "[1}"}, TextCase{"twoValues", "1 2"},
                    TextCase{"trailingGarbage", R"({"a":1}x)"}, TextCase{"leadingZero", "01"},
                    TextCase{"plusSign", "+1"}, TextCase{"bareMinus", "-"}, TextCase{"pointWithoutDigits", "1."},
                    TextCase{"leadingPoint", ".5"}, TextCase{"emptyExponent", "1e"}, TextCase{"signOnlyExponent", "1e+"},
                    TextCase{"hexNumber", "0x10"}, TextCase{"infinity", "Infinity"}, TextCase{"notANumber", "NaN"},
                    TextCase{"comment", "[1 /* two */]"}, TextCase{"byteOrderMark", "\xEF\xBB\xBF{}"},
                    TextCase{"nonBreakingSpace", "\xC2\xA0{}"}, TextCase{"verticalTab", "\v{}"},
                    TextCase{"rawNewlineInString", "[\"a\nb\"]"}, TextCase{"rawTabInString", "[\"a\tb\"]"},
                    TextCase{"rawNulInString", "[\"a\0b\"]"s}, TextCase{"unknownEscape", R"(["\x41"])"},
                    TextCase{"shortUnicodeEscape", R"(["\u41"])"}, TextCase{"nonHexUnicodeEscape", R"(["\u00G1"])"},
                    TextCase{"loneHighSurrogate", R"(["\uD83D"])"}, TextCase{"loneLowSurrogate", R"(["\uDE00"])"},
                    TextCase{"highSurrogateThenLetter", R"(["\uD83Dx"])"},
                    TextCase{"highSurrogateThenHigh", R"(["\uD83D\uD83D"])"},
                    TextCase{"backslashAtEnd", "[\"abc\\"}, TextCase{"duplicateKey", R"({"a":1,"a":1})"},
                    TextCase{"duplicateKeyByEscape", R"({"a":1,"\u0061":2})"},
                    TextCase{"duplicateKeyNested", R"({"outer":{"b":true,"c":null,"b":false}})"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// The overlong cases C0 AF, E0 80 AF and F0 80 80 AF all spell "/", which has to be the single
// byte 2F. ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the
// last code point. The bytes in outsideString are valid UTF-8, but no JSON token starts with them.
INSTANTIATE_TEST_SUITE_P(
    Utf8, MalformedJsonTest,
    testing::Values(TextCase{"loneContinuation", "[\"\x80\"]"}, TextCase{"truncatedTwoByte", "[\"\xC3\"]"},
                    TextCase{"overlongSlash", "[\"\xC0\xAF\"]"}, TextCase{"overlongTwoByteLead", "[\"\xC1\xBF\"]"},
                    TextCase{"overlongThreeByte", "[\"\xE0\x80\xAF\"]"},
                    TextCase{"encodedSurrogate", "[\"\xED\xA0\x80\"]"},
                    TextCase{"overlongFourByte", "[\"\xF0\x80\x80\xAF\"]"},
                    TextCase{"beyondUnicode", "[\"\xF4\x90\x80\x80\"]"}, TextCase{"leadF5", "[\"\xF5\x80\x80\x80\"]"},
                    TextCase{"leadFF", "[\"\xFF\"]"}, TextCase{"truncatedFourByte", "[\"\xF0\x9F\x98\"]"},
                    TextCase{"invalidInKey", "{\"\xC3\x28\":1}"},
                    // Past the first sixteen bytes, where the string scan works in blocks.
                    TextCase{"invalidAfterLongPlainRun", "[\"0123456789abcdefghijklmnop\xC3\x28\"]"},
                    TextCase{"invalidAfterEscape", "[\"\\n\xC3\x28\"]"},
                    TextCase{"outsideString", "[1,\xC3\xA9]"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(JsonReaderTest, AcceptsEveryKindOfValueWithSurroundingWhitespace) {
    std::optional<JsonDocument> document =
        parseJson(" \t\r\n{\"s\":\"x\",\"n\":-1.5e3,\"t\":true,\"f\":false,\"z\":null,\"a\":[[],{}],\"o\":{}} \n");
    // ASSERT rather than EXPECT, because the lines below dereference the document, which is
    // undefined for an empty optional.
    ASSERT_TRUE(document.has_value());
    JsonValue root = rootOf(*document);
    EXPECT_EQ(kindOf(root), JsonKind::object);
    EXPECT_EQ(elementCount(root), 7u);
    EXPECT_EQ(stringOf(*memberOf(root, "s")), "x");
    EXPECT_EQ(doubleOf(*memberOf(root, "n")), -1500.0);
    EXPECT_EQ(booleanOf(*memberOf(root, "t")), true);
    EXPECT_EQ(booleanOf(*memberOf(root, "f")), false);
    EXPECT_EQ(kindOf(*memberOf(root, "z")), JsonKind::null);
    EXPECT_EQ(elementCount(*memberOf(root, "a")), 2u);
    EXPECT_EQ(kindOf(*memberOf(root, "o")), JsonKind::object);
    EXPECT_FALSE(memberOf(root, "missing").has_value());
    EXPECT_FALSE(memberOf(*memberOf(root, "a"), "s").has_value()) << "an array has no members";
}

TEST(JsonReaderTest, AcceptsAnyScalarAtTheTop) {
    // The last text combines a sign, a fraction and a signed exponent in one number.
    for (const char* text : {"0", "\"text\"", "null", "true", "-0.0e-0"}) {
        EXPECT_TRUE(parseJson(std::string_view(text)).has_value()) << text;
    }
}

TEST(JsonReaderTest, MembersAreFoundPastNestedContainers) {
    // The names repeat at different depths: a search for "c" in the root has to step over the "c"
    // inside the array under "b" and arrive at "last". Likewise, "b" inside "a" is 3, while the
    // root's own "b" is an array.
    std::optional<JsonDocument> document = parseJson(R"({"a":{"x":[1,{"y":2}],"b":3},"b":[{"c":{}}],"c":"last"})");
    ASSERT_TRUE(document.has_value());
    JsonValue root = rootOf(*document);
    EXPECT_EQ(stringOf(*memberOf(root, "c")), "last");
    EXPECT_EQ(int64Of(*memberOf(*memberOf(root, "a"), "b")), 3);
    std::vector<JsonKind> kinds;
    EXPECT_TRUE(forEachElement(*memberOf(*memberOf(root, "a"), "x"), [&](JsonValue element) {
        kinds.push_back(kindOf(element));
        return true;
    }));
    EXPECT_EQ(kinds, (std::vector<JsonKind>{JsonKind::number, JsonKind::object}));
}

TEST(JsonReaderTest, DecodesEscapes) {
    struct Case {
        std::string json;
        std::string expected;
    };
    const Case cases[] = {
        {R"(["\"\\\/\b\f\n\r\t"])", "\"\\/\b\f\n\r\t"},
        {R"(["\u0041\u00e9\u20AC"])", "A\xC3\xA9\xE2\x82\xAC"},
        {R"(["\uD83D\uDE00"])", "\xF0\x9F\x98\x80"},
        {R"(["\u0000"])", "\0"s},
        {"[\"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 text\"]", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 text"},
        {R"(["a long run of plain text before the escape\nand after it, long again"])",
         "a long run of plain text before the escape\nand after it, long again"},
    };
    for (const Case& testCase : cases) {
        std::optional<JsonDocument> document = parseJson(testCase.json);
        ASSERT_TRUE(document.has_value()) << testCase.json;
        // Holds a view, not a copy, so it is compared while the document and the case's text are
        // still alive. If no element were visited it would stay empty and the comparison would
        // fail.
        std::optional<std::string_view> text;
        forEachElement(rootOf(*document), [&](JsonValue element) {
            text = stringOf(element);
            return true;
        });
        EXPECT_EQ(text, testCase.expected) << testCase.json;
    }
}

TEST(JsonReaderTest, EscapedAndPlainStringsKeepTheirOwnTexts) {
    // Strings with escapes live in a side buffer that grows while parsing; earlier ones must stay intact.
    std::string json = "[";
    for (int index = 0; index < 200; ++index) {
        // Even positions get an escape and odd ones none, so the array starts with "e\t0","p1" and
        // the two ways of storing a string alternate.
        json += index % 2 == 0 ? "\"e\\t" + std::to_string(index) + "\"," : "\"p" + std::to_string(index) + "\",";
    }
    // Takes up the comma left by the last round and makes the count 201.
    json += "\"end\"]";
    std::optional<JsonDocument> document = parseJson(json);
    ASSERT_TRUE(document.has_value());
    int index = 0;
    forEachElement(rootOf(*document), [&](JsonValue element) {
        if (index < 200) {
            std::string expected = std::string(index % 2 == 0 ? "e\t" : "p").append(std::to_string(index));
            EXPECT_EQ(stringOf(element), expected);
        }
        ++index;
        return true;
    });
    // The comparisons above sit inside the callback and would pass unnoticed if it never ran; this
    // count makes sure that it ran for each element.
    EXPECT_EQ(index, 201);
}

TEST(JsonReaderTest, NestingBeyondTheLimitIsRejected) {
    // nested(2) gives "[[]]", so the depth counts the outermost array too, and a depth of exactly
    // maxNestingDepth is still accepted.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(maxNestingDepth)).has_value());
    EXPECT_FALSE(parseJson(nested(maxNestingDepth + 1)).has_value());
    // Far deeper than a parser could follow by plain recursion without risk to the call stack; it
    // has to come back with a refusal. The text is unclosed, so it is malformed at any limit.
    EXPECT_FALSE(parseJson(std::string(100000, '[')).has_value());
}

TEST(JsonReaderTest, ObjectsWithManyDistinctKeysAreAccepted) {
    // Large objects take the sorted path of the duplicate check.
    std::string json = "{";
    for (int index = 0; index < 100; ++index) json += "\"key" + std::to_string(index) + "\":" + std::to_string(index) + ",";
    // "key0x" continues the existing "key0", so a check that compared only the shorter length
    // would wrongly see a duplicate.
    json += "\"key0x\":0}";
    ASSERT_TRUE(parseJson(json).has_value());
    json.replace(json.size() - 8, 8, "\"key42\":0}");
    EXPECT_FALSE(parseJson(json).has_value());
}

// Keys that agree in length and first seven bytes look alike to the quick check, which must
// still tell them apart, at every object size on both sides of the hashed path's limit; keys
// at the very end of the text and escaped keys are read by a path of their own.
TEST(JsonReaderTest, DuplicateKeysAreFoundWhateverTheirLookAlikesAndTheObjectsSize) {
    // One more key is added after the loop, so the objects have 3, 4, 17, 32, 33, 34 and 65
    // members.
    for (std::size_t count : {2u, 3u, 16u, 31u, 32u, 33u, 64u}) {
        std::string object = "{";
        for (std::size_t index = 0; index < count; ++index) {
            // Starting at 1000 keeps each number at four digits, up to 1063, so all keys have 13
            // characters and share the first nine.
            object += "\"lookalike" + std::to_string(1000 + index) + "\":" + std::to_string(index) + ",";
        }
        // Has the same length and the same start as the others, but its number lies below the
        // first one used, so it is new at each size.
        const std::string distinct = object + "\"lookalike0999\":0}";
        EXPECT_TRUE(parseJson(distinct).has_value()) << count;
        // Copies the first and then the last key of the loop, so the equal pair is once as far
        // apart as possible and once adjacent. For two keys these are 1000 and 1001.
        for (std::size_t copied : {std::size_t{0}, count - 1}) {
            const std::string duplicate = object + "\"lookalike" + std::to_string(1000 + copied) + "\":0}";
            EXPECT_FALSE(parseJson(duplicate).has_value()) << count << " keys, a copy of key " << copied;
        }
    }
    // The empty key is a key like any other: allowed once, a duplicate the second time.
    EXPECT_FALSE(parseJson(R"({"":1,"":2})").has_value());
    EXPECT_TRUE(parseJson(R"({"":1,"a":2})").has_value());
    EXPECT_FALSE(parseJson(R"({"lookalike1000":1,"lookalike\u0031000":2})").has_value());
    EXPECT_TRUE(parseJson(R"({"lookalike1000":1,"lookalike\u0031001":2})").has_value());
}

// An empty result covers both a text that does not parse and a value that is not a whole number in
// range, so it does not tell which of the two happened.
std::optional<std::int64_t> int64From(const std::string& number) {
    std::optional<JsonDocument> document = parseJson(number);
    if (!document) return std::nullopt;
    return int64Of(rootOf(*document));
}

TEST(JsonReaderTest, WholeNumbersWithinTheSignedRangeAreIntegers) {
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string number;
        std::optional<std::int64_t> expected;
    };
    // What counts is the exact value, not how it is written: 4200e-2 is 42, and
    // 922337203685477580.7e1 is exactly the maximum. A detour through double would round that
    // maximum up to 2^63 and would turn 42.00000000000000000000001 into 42. 18446744073709551616
    // is 2^64 and would wrap to 0 in 64-bit arithmetic. Zero stays zero under an exponent that
    // itself does not fit into 64 bits.
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"-42", -42},
        {"42.0", 42},
        {"4.2e1", 42},
        {"4200e-2", 42},
        {"0.042E+3", 42},
        {"0e999999999999999999999", 0},
        {"9223372036854775807", maximum},
        {"-9223372036854775808", minimum},
        {"9223372036854775807.000", maximum},
        {"922337203685477580.7e1", maximum},
        {"0.0000000000000000000000000001e28", 1},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1e19", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"100000000000000000000000000000", std::nullopt},
        {"42.5", std::nullopt},
        {"1e-1", std::nullopt},
        {"42.00000000000000000000001", std::nullopt},
        {"12345678901234567890.5", std::nullopt},
        {"\"42\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& testCase : cases) EXPECT_EQ(int64From(testCase.number), testCase.expected) << testCase.number;
}

TEST(JsonReaderTest, NumbersReadAsTheNearestDouble) {
    struct Case {
        std::string number;
        std::optional<double> expected;
    };
    // The limits are the largest finite double and the smallest subnormal one. 1e309 lies beyond
    // the range and gives an empty result instead of infinity.
    const Case cases[] = {
        {"0.1", 0.1},
        {"-2.5E-3", -0.0025},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1e309", std::nullopt},
        {"-1e309", std::nullopt},
        {"\"1\"", std::nullopt},
        {"false", std::nullopt},
    };
    for (const Case& testCase : cases) {
        std::optional<JsonDocument> document = parseJson(testCase.number);
        // Holds for 1e309 too: a number too large for a double is still valid JSON, so the refusal
        // comes from doubleOf and not from the parser.
        ASSERT_TRUE(document.has_value()) << testCase.number;
        // Compared exactly, without a tolerance, because the conversion must pick the nearest
        // double and not one next to it.
        EXPECT_EQ(doubleOf(rootOf(*document)), testCase.expected) << testCase.number;
    }
}

TEST(JsonReaderTest, KindAccessorsRefuseOtherKinds) {
    // "s" holds the text "1" so that a conversion from text to number would be noticed; in the
    // same way, null must not read as false, nor true as 1.
    std::optional<JsonDocument> document = parseJson(R"({"s":"1","n":1,"b":true,"z":null,"a":[]})");
    ASSERT_TRUE(document.has_value());
    JsonValue root = rootOf(*document);
    EXPECT_FALSE(stringOf(*memberOf(root, "n")).has_value());
    EXPECT_FALSE(booleanOf(*memberOf(root, "n")).has_value());
    EXPECT_FALSE(booleanOf(*memberOf(root, "z")).has_value());
    EXPECT_FALSE(int64Of(*memberOf(root, "s")).has_value());
    EXPECT_FALSE(doubleOf(*memberOf(root, "b")).has_value());
    // The result tells whether the value could be walked at all: false for a string, where the
    // array in the nested test gave true.
    EXPECT_FALSE(forEachElement(*memberOf(root, "s"), [](JsonValue) { return true; }));
}

}  // namespace
}  // namespace orvel::json
