// The demo module of orvel-host: `orvel-host demo` and the Cairo it draws with.
#include "app/host/host_module.h"
#include "app/host_demo/demo_command.h"

namespace {

constexpr orvel::app::HostModuleEntry moduleEntry{orvel::app::hostModuleInterfaceVersion, orvel::app::runDemoHostCommand};

}  // namespace

extern "C" const orvel::app::HostModuleEntry* orvel_host_demo_module() { return &moduleEntry; }
