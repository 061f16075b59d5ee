#include "app/command_line/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace orvel::app {
namespace {
std::string currentProgramName = "orvel";
}

void setProgramName(std::string_view name) { currentProgramName = std::string(name); }
std::string_view programName() { return currentProgramName; }

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> parseNumberPair(std::string_view text, char separator) {
    std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto first = parseNumber(text.substr(0, at));
    auto second = parseNumber(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

int usageError(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", currentProgramName.c_str(), static_cast<int>(message.size()), message.data());
    return usageExitStatus;
}

std::optional<std::string_view> takeOptionValue(Arguments& arguments, std::string_view option, bool& missingValue) {
    missingValue = false;
    if (arguments.empty() || arguments.front() != option) return std::nullopt;
    if (arguments.size() < 2) {
        missingValue = true;
        arguments = arguments.subspan(1);
        return std::nullopt;
    }
    std::string_view value = arguments[1];
    arguments = arguments.subspan(2);
    return value;
}

}  // namespace orvel::app
