/*
 * Checks at compile time that rawValueTableIsWellFormed accepts a sound RawValues table and
 * rejects four broken ones, each with a single defect. The sound table also serves to look up a
 * name from a case and a case from a name.
 */
#include "platform/system/raw_value.h"

#include <gtest/gtest.h>

namespace orvel::platform {
namespace {

// The unnamed namespace closes before the tables because a specialization must be declared in a
// namespace that encloses its primary template.
enum class Sample { first, second, third };

}  // namespace

// Tables as they go wrong when written by hand.
template <>
struct RawValues<Sample> {
    // Cases and names are paired by index, so Sample::third at index 2 goes with "third".
    static constexpr std::array cases{Sample::first, Sample::second, Sample::third};
    static constexpr std::array<std::string_view, 3> names{"first", "second", "third"};
};
enum class MissingName { first, second };
template <>
struct RawValues<MissingName> {
    static constexpr std::array cases{MissingName::first, MissingName::second};
    // The array has room for two names but gets one, so the second is an empty string_view and the
    // sizes still agree.
    static constexpr std::array<std::string_view, 2> names{"first"};
};
enum class ShortNames { first, second };
template <>
struct RawValues<ShortNames> {
    static constexpr std::array cases{ShortNames::first, ShortNames::second};
    // Here the sizes themselves differ, two cases against one name.
    static constexpr std::array<std::string_view, 1> names{"first"};
};
enum class NameTwice { first, second };
template <>
struct RawValues<NameTwice> {
    static constexpr std::array cases{NameTwice::first, NameTwice::second};
    // With one name for two cases, a lookup by name could not tell them apart.
    static constexpr std::array<std::string_view, 2> names{"first", "first"};
};
enum class CaseTwice { first, second };
template <>
struct RawValues<CaseTwice> {
    // CaseTwice::second is missing although both sizes are 2 and the names differ.
    static constexpr std::array cases{CaseTwice::first, CaseTwice::first};
    static constexpr std::array<std::string_view, 2> names{"first", "second"};
};

namespace {

TEST(RawValueTest, TheTableCheckRejectsTablesOutOfStep) {
    static_assert(rawValueTableIsWellFormed<Sample>());
    static_assert(!rawValueTableIsWellFormed<MissingName>());
    static_assert(!rawValueTableIsWellFormed<ShortNames>());
    static_assert(!rawValueTableIsWellFormed<NameTwice>());
    static_assert(!rawValueTableIsWellFormed<CaseTwice>());
    static_assert(rawValue(Sample::third) == "third" && fromRawValue<Sample>("second") == Sample::second);
    // Lookup by name is case-sensitive.
    EXPECT_FALSE(fromRawValue<Sample>("Third"));
}

}  // namespace
}  // namespace orvel::platform
