#pragma once
#include "app/command_line/command_line.h"

namespace orvel::app {

// orvel-host mpris: plays the host application's role for whatever MPRIS player is active,
// until SIGINT or SIGTERM.
int runMprisHostCommand(std::string_view command, Arguments arguments);

}  // namespace orvel::app
