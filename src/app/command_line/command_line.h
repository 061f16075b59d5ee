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

// A program's commands, chosen by its first argument, as one table that gives the usage text
// and the dispatch (and, for orvel-widgets, where each command's code lives).
// Runs one command: `command` is the name it was called by, `arguments` what follows it.
using CommandFunction = int (*)(std::string_view command, Arguments arguments);

struct Command {
    std::string_view names;  // one name, or alternatives sharing a function: "placeholder|snapshot|timeline"
    std::string_view usage;  // its line in the usage text, starting with its names; empty: not listed
    CommandFunction run;
};

bool commandIsNamed(const Command& command, std::string_view name);

// `header` followed by each listed command's usage line, indented by two spaces.
std::string usageText(std::string_view header, std::span<const Command> commands);

// With no arguments: the usage text on stderr and usageExitStatus; "help" or "--help": the usage
// text on stdout and 0; an unknown command: a usage error. Otherwise the command's own status.
int runCommandTable(std::span<const Command> commands, std::string_view usage, Arguments arguments);

}  // namespace orvel::app
