#include "support/awkward_dates.h"

#include <charconv>
#include <cmath>
#include <random>
#include <stdexcept>

namespace orvel::testing {
namespace {

double parsed(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) throw std::invalid_argument("not a number: " + text);
    return value;
}

std::string shortestText(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<AwkwardDate> awkwardDates() {
    const char* fixedTexts[] = {
        "781692800.1234568", "1.0000000000000002", "5e-9", "0.1", "-1e-300", "1e308", "0", "-0",
        "9.999999999999999e-9", "1e-7", "0.30000000000000004", "787654321.125", "-978307200.5",
        "4.9406564584124654e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
        "-1.7976931348623157e308", "123456789012345680000", "1E21", "9007199254740993",
        "781692800.12345683574676513671875", "-0.000001", "3.0e2", "1766065233.999999",
    };
    std::vector<AwkwardDate> dates;
    for (const char* text : fixedTexts) dates.push_back({text, parsed(text)});

    std::mt19937_64 random(20011231);
    // Moments of these years, to the last bit of the fraction.
    for (int index = 0; index < 45; ++index) {
        const double fraction = static_cast<double>(random() >> 11) * 0x1p-53;
        const double seconds = 7.0e8 + fraction * 1.2e8;
        dates.push_back({shortestText(seconds), seconds});
    }
    // Any finite double at all.
    while (dates.size() < 24 + 45 + 30) {
        const double seconds = std::bit_cast<double>(random());
        if (std::isfinite(seconds)) dates.push_back({shortestText(seconds), seconds});
    }
    return dates;
}

}  // namespace orvel::testing
