// The drawing module: the commands that lay out and draw the widget's views.
#include <iterator>

#include "app/widgets/module_interface.h"
#include "app/widgets/widgets_commands.h"

namespace {

constexpr orvel::app::Command drawingCommands[] = {ORVEL_WIDGETS_COMMANDS(
    ORVEL_WIDGETS_COMMAND_ELSEWHERE, ORVEL_WIDGETS_COMMAND_HERE, ORVEL_WIDGETS_COMMAND_ELSEWHERE)};

constexpr orvel::app::WidgetsModuleTable drawingTable{orvel::app::widgetsModuleInterfaceVersion, drawingCommands,
                                                      std::size(drawingCommands)};

}  // namespace

extern "C" const orvel::app::WidgetsModuleTable* orvel_widgets_module_table() { return &drawingTable; }
