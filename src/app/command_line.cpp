/*
 * Keeps the program's name for error messages and takes options from the front of an argument
 * span; call setProgramName first, or messages carry the default name.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string>

namespace orvel::app {
namespace {
std::string currentProgramName = "orvel";
}

void setProgramName(std::string_view name) { currentProgramName = std::string(name); }
std::string_view programName() { return currentProgramName; }

int usageError(std::string_view message) {
    // The precision limits the output to the view's length, since a string_view need not end in a
    // null character.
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
