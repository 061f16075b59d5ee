/*
 * Parses numbers and options and dispatches a program's first argument through a table of
 * commands. runCommandTable matches that argument with commandIsNamed and hands the remaining ones
 * to the chosen function, whose status it returns. Failures in the dispatch itself end in
 * usageExitStatus.
 */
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
    // from_chars ignores the locale and skips no white space. Comparing `end` rejects trailing
    // text, as in "12px", and isfinite rejects "inf" and "nan", which parse without an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> parseNumberPair(std::string_view text, char separator) {
    // Splits at the first separator: "364x382" gives 364 and 382, while "1,2,3" fails because
    // "2,3" is not one number.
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
        // Tells an option without a value from an absent option, since both return nullopt. The
        // option itself is still consumed.
        missingValue = true;
        arguments = arguments.subspan(1);
        return std::nullopt;
    }
    std::string_view value = arguments[1];
    arguments = arguments.subspan(2);
    return value;
}

bool commandIsNamed(const Command& command, std::string_view name) {
    for (std::string_view names = command.names;;) {
        std::size_t bar = names.find('|');
        if (names.substr(0, bar) == name) return true;
        // This test must come before remove_prefix: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (bar == std::string_view::npos) return false;
        names.remove_prefix(bar + 1);
    }
}

std::string usageText(std::string_view header, std::span<const Command> commands) {
    std::string text(header);
    for (const Command& command : commands) {
        if (command.usage.empty()) continue;
        text.append("  ").append(command.usage).append("\n");
    }
    return text;
}

int runCommandTable(std::span<const Command> commands, std::string_view usage, Arguments arguments) {
    if (arguments.empty()) {
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return usageExitStatus;
    }
    std::string_view name = arguments.front();
    // The table is searched before the built-in help, so a command named "help" takes precedence.
    for (const Command& command : commands) {
        if (commandIsNamed(command, name)) return command.run(name, arguments.subspan(1));
    }
    if (name == "--help" || name == "help") {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    return usageError(std::string("unknown command \"").append(name).append("\""));
}

}  // namespace orvel::app
