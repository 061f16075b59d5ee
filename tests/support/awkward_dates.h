#pragma once
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel::testing {

// A date as a host writes it into JSON: the number's text, and the double of seconds since 2001
// it stands for (the correctly rounded reading of the text).
struct AwkwardDate {
    std::string text;
    double seconds = 0;
};

// Dates that do not survive a detour through another epoch or a short number format: last-place
// fractions, tiny and huge magnitudes, negative zero, subnormals, texts longer than the shortest
// form; then ordinary dates of these years and arbitrary finite doubles, drawn from a fixed seed.
std::vector<AwkwardDate> awkwardDates();

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

}  // namespace orvel::testing
