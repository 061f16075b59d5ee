#pragma once
#include "app/command_line/command_line.h"

namespace orvel::app {

// orvel-host demo: plays the host application's role with a built-in playlist until SIGINT or
// SIGTERM.
int runDemoHostCommand(std::string_view command, Arguments arguments);

}  // namespace orvel::app
