// The window module: the desktop window host.
#include <iterator>

#include "app/widgets_commands.h"
#include "app/widgets_module.h"

namespace {

constexpr orvel::app::WidgetsModuleCommand windowCommands[] = {
    {"run", orvel::app::runWindowHostCommand},
};

constexpr orvel::app::WidgetsModuleTable windowTable{orvel::app::widgetsModuleInterfaceVersion, windowCommands,
                                                     std::size(windowCommands)};

}  // namespace

// The table is a constant with static storage, so the pointer stays valid while the module is
// loaded. The drawing module exports the same name; link them separately.
extern "C" const orvel::app::WidgetsModuleTable* orvel_widgets_module_table() { return &windowTable; }
