/*
 * Matches a program's first argument against a table of commands, runs the one found and builds
 * the usage text from the same table.
 */
#include "app/command_line/command_table.h"

#include <cstdio>

namespace orvel::app {

bool commandIsNamed(const Command& command, std::string_view name) {
    for (std::string_view names = command.names;;) {
        std::size_t bar = names.find('|');
        // With no bar left, substr takes the whole remainder, so the last name is compared too:
        // "a|b" is tried as "a", then "b".
        if (names.substr(0, bar) == name) return true;
        if (bar == std::string_view::npos) return false;
        names.remove_prefix(bar + 1);
    }
}

std::string usageText(std::string_view header, std::span<const Command> commands) {
    std::string text(header);
    for (const Command& command : commands) {
        // Such a command is left out of the text but can still be run.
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
    for (const Command& command : commands) {
        // The function gets the name as typed, so alternatives can share it.
        if (commandIsNamed(command, name)) return command.run(name, arguments.subspan(1));
    }
    if (name == "--help" || name == "help") {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    return usageError(std::string("unknown command \"").append(name).append("\""));
}

}  // namespace orvel::app
