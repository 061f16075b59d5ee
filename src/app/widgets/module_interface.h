#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "app/command_line/command_line.h"

// The narrow interface between `orvel-widgets` and the modules it loads when a command needs
// them: the drawing module (render, tap: Cairo and Pango) and the window module (run: GTK).
// Each module exports one C entry point that returns its rows of the command table
// (widgets_commands.h). Executable and modules come from one build, so the table may hold C++
// types; the version only catches a module left over from another build of this interface.
namespace orvel::app {

inline constexpr std::uint32_t widgetsModuleInterfaceVersion = 2;

struct WidgetsModuleTable {
    std::uint32_t interfaceVersion;
    const Command* commands;
    std::size_t commandCount;
};

}  // namespace orvel::app

extern "C" {
// Defined once in every module; the executable looks it up by this name.
const orvel::app::WidgetsModuleTable* orvel_widgets_module_table();
}

#define ORVEL_WIDGETS_MODULE_ENTRY_POINT "orvel_widgets_module_table"

// Defines a module's entry point. Its table is the rows of ORVEL_WIDGETS_COMMANDS that the
// module holds: of the three macros, one per part of the program, the module's own is
// ORVEL_WIDGETS_COMMAND_HERE and the others ORVEL_WIDGETS_COMMAND_ELSEWHERE.
#define ORVEL_WIDGETS_MODULE_ENTRY_POINT_DEFINITION(CORE, DRAWING, WINDOW)                                      \
    namespace {                                                                                                 \
    constexpr ::orvel::app::Command moduleCommands[] = {ORVEL_WIDGETS_COMMANDS(CORE, DRAWING, WINDOW)};         \
    constexpr ::orvel::app::WidgetsModuleTable moduleTable{::orvel::app::widgetsModuleInterfaceVersion,         \
                                                           moduleCommands, std::size(moduleCommands)};          \
    }                                                                                                           \
    extern "C" const ::orvel::app::WidgetsModuleTable* orvel_widgets_module_table() { return &moduleTable; }
