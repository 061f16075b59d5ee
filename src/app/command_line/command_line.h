#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel::app {

using Arguments = std::span<const std::string_view>;

// Exit status for an unknown command, option or value.
inline constexpr int usageExitStatus = 2;

// Writes "<program>: <message>" on stderr and returns usageExitStatus.
int usageError(std::string_view message);

// The value after `--option`, consumed from the front of `arguments` when it names `option`.
// Sets `missingValue` when the option is the last argument.
std::optional<std::string_view> takeOptionValue(Arguments& arguments, std::string_view option, bool& missingValue);

// A finite decimal number (no leading '+'), the whole text.
std::optional<double> parseNumber(std::string_view text);
// "AxB" or "A,B": two numbers around `separator`.
std::optional<std::pair<double, double>> parseNumberPair(std::string_view text, char separator);

void setProgramName(std::string_view name);
std::string_view programName();

}  // namespace orvel::app
