#pragma once
#include "app/command_line.h"

// The commands of `orvel-widgets`. Each takes the arguments after its own name and returns
// the process's exit status.
namespace orvel::app {

int runProviderRequestCommand(std::string_view request, Arguments arguments);  // placeholder|snapshot|timeline
int runServeCommand(Arguments arguments);
int runPaletteCommand(Arguments arguments);
int runIntentsCommand(Arguments arguments);
int runPerformCommand(Arguments arguments);
int runRenderCommand(Arguments arguments);
int runTapCommand(Arguments arguments);
int runWindowHostCommand(Arguments arguments);  // run

}  // namespace orvel::app
