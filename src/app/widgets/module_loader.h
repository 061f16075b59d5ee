#pragma once
#include <filesystem>
#include <string_view>

#include "app/command_line/command_line.h"

// Loads a module of `orvel-widgets` from its bundle's Contents/PlugIns/ and runs one of its
// commands. The bundle is the one found at launch, so a module always comes from the same
// bundle as the executable that loads it.
namespace orvel::app {

enum class WidgetsModule { drawing, window };

// Exit status when the module a command needs cannot be loaded.
inline constexpr int missingModuleExitStatus = 1;

// <bundle>/Contents/PlugIns/<the module's file>
std::filesystem::path widgetsModulePath(WidgetsModule module);

// Runs `command` from `module`; a module that cannot be loaded, or lacks the command, gets
// "<program>: the <module> module is not installed: <path>: <reason>" and missingModuleExitStatus.
int runWidgetsModuleCommand(WidgetsModule module, std::string_view command, Arguments arguments);

}  // namespace orvel::app
