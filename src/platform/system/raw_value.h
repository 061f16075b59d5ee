#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace orvel::platform {

// Enumerations with string raw values. An enumeration E opts in by specialising RawValues<E>
// with `static constexpr std::array cases` (declaration order) and `names` (raw strings, same order).
template <typename E>
struct RawValues;

template <typename E>
constexpr auto allCases() { return RawValues<E>::cases; }

template <typename E>
constexpr std::string_view rawValue(E value) {
    const auto& cases = RawValues<E>::cases;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        if (cases[index] == value) return RawValues<E>::names[index];
    }
    return {};
}

// Exact, case-sensitive match; any other string gives no value.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& names = RawValues<E>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == text) return RawValues<E>::cases[index];
    }
    return std::nullopt;
}

}  // namespace orvel::platform
