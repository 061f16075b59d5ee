/*
 * Pins down the heartbeat's text form: parseHeartbeatText takes a text that is one number from its
 * first character to its last, and formatHeartbeatText writes a double so that parsing gives the
 * same double back. The tests cover the accepted spellings, the process locale, the exact text
 * written and the extremes of the double range.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "shared/shared_store.h"

namespace orvel {
namespace {

using namespace std::string_literals;

TEST(HeartbeatTextTest, TheWholeTextMustBeOneNumberAsStrtodReadsIt) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Spaces, tabs and line breaks fail on either side, although strtod itself skips leading ones.
    // A number too large for a double is no failure: 1e999 reads as infinity. The text with a NUL
    // inside is joined from two strings because "\034" in one literal would be a single octal
    // escape.
    const Case cases[] = {
        {"1766065233.25", 1766065233.25},
        {"1766065233", 1766065233.0},
        {"+12.5", 12.5},
        {"-12.5", -12.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1.5e3", 1500.0},
        {"1.5E-1", 0.15},
        {"0x1p4", 16.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"1766065233.25\n", std::nullopt},
        {" 1766065233.25", std::nullopt},
        {"\t1", std::nullopt},
        {"1766065233.25 ", std::nullopt},
        {"12,5", std::nullopt},
        {"12.5s", std::nullopt},
        {"1e", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"12\0"s + "34", std::nullopt},
        {"twelve", std::nullopt},
    };
    for (const Case& testCase : cases) EXPECT_EQ(parseHeartbeatText(testCase.text), testCase.expected) << testCase.text;
}

TEST(HeartbeatTextTest, InfinityAndNotANumberReadAsStrtodReadsThem) {
    EXPECT_EQ(parseHeartbeatText("inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseHeartbeatText("-Infinity"), -std::numeric_limits<double>::infinity());
    std::optional<double> notANumber = parseHeartbeatText("nan");
    ASSERT_TRUE(notANumber.has_value());
    EXPECT_TRUE(std::isnan(*notANumber));
}

TEST(HeartbeatTextTest, TheProcessLocaleDoesNotChangeTheParse) {
    // A locale with a decimal comma, when the machine has one; the "C" parse must not follow it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that previous points to.
    std::string saved = previous ? previous : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    EXPECT_EQ(parseHeartbeatText("12.5"), 12.5);
    EXPECT_EQ(parseHeartbeatText("12,5"), std::nullopt);
    // Restored before the skip, because GTEST_SKIP returns from the test and would leave the
    // changed locale to the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(HeartbeatTextTest, FormatIsTheShortestTextWithAFractionalPart) {
    struct Case {
        double value;
        std::string expected;
    };
    // Whole values get ".0", and 1e22 is written out in full, without an exponent.
    const Case cases[] = {
        {12.0, "12.0"},
        {1.25, "1.25"},
        {1766065233.0, "1766065233.0"},
        {1766065233.25, "1766065233.25"},
        {1766065233.123456, "1766065233.123456"},
        {0.1, "0.1"},
        {0.0, "0.0"},
        {-3.5, "-3.5"},
        {1e22, "10000000000000000000000.0"},
    };
    for (const Case& testCase : cases) EXPECT_EQ(formatHeartbeatText(testCase.value), testCase.expected);
}

TEST(HeartbeatTextTest, FormattedTextReadsBackAsTheSameDouble) {
    // Doubles near 1766065233 lie 2^-22, about 0.00000024, apart; the nextafter value is one such
    // step up and is lost if too few digits are written.
    const double values[] = {1766065233.1234567,
                             1.0 / 3.0,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             std::nextafter(1766065233.0, 2e9),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        std::string text = formatHeartbeatText(value);
        std::optional<double> parsed = parseHeartbeatText(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
        // The sign needs its own check because -0.0 == 0.0.
        EXPECT_EQ(std::signbit(*parsed), std::signbit(value)) << text;
    }
    // NaN equals nothing, itself included, so it cannot join the loop; value_or(0) turns a failed
    // parse into a failed check.
    EXPECT_TRUE(std::isnan(parseHeartbeatText(formatHeartbeatText(std::nan(""))).value_or(0)));
}

}  // namespace
}  // namespace orvel
