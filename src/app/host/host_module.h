#pragma once
#include <cstdint>

#include "app/command_line/command_line.h"

// The narrow interface between `orvel-host` and the modules it loads: the demo's for `orvel-host demo`
// (it draws its covers with Cairo) and the artwork module the MPRIS bridge runs in a child process
// to fetch and scale covers (libcurl, TLS and the image decoders). The bridge, running all session
// long, maps neither. The module exports one C entry point; executable and module come from one build, and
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
// The same for the artwork module (ORVEL_HOST_ARTWORK_MODULE_PATH), "the artwork module is not installed: ...".
int runArtworkHostModuleCommand(std::string_view command, Arguments arguments);

}  // namespace orvel::app

extern "C" {
// Defined in the modules; the executable looks them up by these names.
const orvel::app::HostModuleEntry* orvel_host_demo_module();
const orvel::app::HostModuleEntry* orvel_host_artwork_module();
}

#define ORVEL_HOST_DEMO_MODULE_ENTRY_POINT "orvel_host_demo_module"
#define ORVEL_HOST_ARTWORK_MODULE_ENTRY_POINT "orvel_host_artwork_module"
