#pragma once
#include <span>
#include <string>
#include <string_view>

#include "app/command_line/command_line.h"

// A program's commands, chosen by its first argument, as one table that gives the usage text,
// the dispatch and (for orvel-widgets) where each command's code lives.
namespace orvel::app {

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
