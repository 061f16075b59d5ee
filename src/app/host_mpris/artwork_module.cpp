// The artwork module of orvel-host: `orvel-host mpris-artwork`, with the image decoders and libcurl it uses.
#include "app/host/host_module.h"
#include "app/host_mpris/mpris_artwork_command.h"

namespace {

constexpr orvel::app::HostModuleEntry moduleEntry{orvel::app::hostModuleInterfaceVersion,
                                                  orvel::app::runMprisArtworkCommand};

}  // namespace

extern "C" const orvel::app::HostModuleEntry* orvel_host_artwork_module() { return &moduleEntry; }
