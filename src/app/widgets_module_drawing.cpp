// The drawing module: the commands that lay out and draw the widget's views.
#include <iterator>

#include "app/widgets_commands.h"
#include "app/widgets_module.h"

namespace {

constexpr orvel::app::WidgetsModuleCommand drawingCommands[] = {
    {"render", orvel::app::runRenderCommand},
    {"tap", orvel::app::runTapCommand},
};

constexpr orvel::app::WidgetsModuleTable drawingTable{orvel::app::widgetsModuleInterfaceVersion, drawingCommands,
                                                      std::size(drawingCommands)};

}  // namespace

extern "C" const orvel::app::WidgetsModuleTable* orvel_widgets_module_table() { return &drawingTable; }
