// The window module: the desktop window host.
#include "app/widgets/module_interface.h"
#include "app/widgets/widgets_commands.h"

ORVEL_WIDGETS_MODULE_ENTRY_POINT_DEFINITION(ORVEL_WIDGETS_COMMAND_ELSEWHERE, ORVEL_WIDGETS_COMMAND_ELSEWHERE,
                                            ORVEL_WIDGETS_COMMAND_HERE)
