#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace orvel::platform {

// Enumerations with string raw values. An enumeration E opts in by specialising RawValues<E>
// with `static constexpr std::array cases` (declaration order) and `names` (raw strings, same order).
template <typename E>
struct RawValues;

// A table whose two arrays are written by hand: every function below reads it through this, so
// a table that went out of step fails to compile wherever it is used. An empty name is what a
// `names` array of a fixed size gets when one string is missing.
template <typename E>
constexpr bool rawValueTableIsWellFormed() {
    const auto& cases = RawValues<E>::cases;
    const auto& names = RawValues<E>::names;
    if (cases.size() != names.size()) return false;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index].empty()) return false;
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (names[earlier] == names[index] || cases[earlier] == cases[index]) return false;
        }
    }
    return true;
}

template <typename E>
struct CheckedRawValues {
    static_assert(RawValues<E>::cases.size() == RawValues<E>::names.size(),
                  "RawValues<E>: `cases` and `names` differ in length");
    static_assert(rawValueTableIsWellFormed<E>(), "RawValues<E>: an empty name, or a case or a name given twice");
    static constexpr const auto& cases = RawValues<E>::cases;
    static constexpr const auto& names = RawValues<E>::names;
};

template <typename E>
constexpr auto allCases() { return CheckedRawValues<E>::cases; }

template <typename E>
constexpr std::string_view rawValue(E value) {
    const auto& cases = CheckedRawValues<E>::cases;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        if (cases[index] == value) return CheckedRawValues<E>::names[index];
    }
    return {};
}

// Exact, case-sensitive match; any other string gives no value.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& names = CheckedRawValues<E>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == text) return CheckedRawValues<E>::cases[index];
    }
    return std::nullopt;
}

}  // namespace orvel::platform
