#pragma once
#include <cstdint>

#include "app/command_line/command_line.h"

// The narrow interface between `orvel-host` and the demo module it loads for `orvel-host demo`:
// the demo draws its covers with Cairo, which the MPRIS bridge, running all session long, should
// not map. The module exports one C entry point; executable and module come from one build, and
// the version only catches a module left over from another build of this interface.
namespace orvel::app {

inline constexpr std::uint32_t hostModuleInterfaceVersion = 1;

struct HostModuleEntry {
    std::uint32_t interfaceVersion;
    CommandFunction run;
};

// Exit status when the module cannot be loaded.
inline constexpr int missingHostModuleExitStatus = 1;

// Loads the demo module from beside the executable (ORVEL_HOST_DEMO_MODULE_PATH, relative to the
// folder of its real path) and runs its command; a module that cannot be loaded gets
// "<program>: the demo module is not installed: <path>: <reason>" and missingHostModuleExitStatus.
int runDemoHostModuleCommand(std::string_view command, Arguments arguments);

}  // namespace orvel::app

extern "C" {
// Defined in the demo module; the executable looks it up by this name.
const orvel::app::HostModuleEntry* orvel_host_demo_module();
}

#define ORVEL_HOST_DEMO_MODULE_ENTRY_POINT "orvel_host_demo_module"
