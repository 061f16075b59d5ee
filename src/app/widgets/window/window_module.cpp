// The window module: the desktop window host.
#include <iterator>

#include "app/widgets/module_interface.h"
#include "app/widgets/widgets_commands.h"

namespace {

constexpr orvel::app::Command windowCommands[] = {ORVEL_WIDGETS_COMMANDS(
    ORVEL_WIDGETS_COMMAND_ELSEWHERE, ORVEL_WIDGETS_COMMAND_ELSEWHERE, ORVEL_WIDGETS_COMMAND_HERE)};

constexpr orvel::app::WidgetsModuleTable windowTable{orvel::app::widgetsModuleInterfaceVersion, windowCommands,
                                                     std::size(windowCommands)};

}  // namespace

extern "C" const orvel::app::WidgetsModuleTable* orvel_widgets_module_table() { return &windowTable; }
