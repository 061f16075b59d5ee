// orvel-host: host applications of our own: a demo, so that the widget can be seen working, and a
// bridge from the desktop's music players.
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/host/host_module.h"
#include "app/host_mpris/host_mpris_command.h"

namespace {

constexpr orvel::app::Command commands[] = {
    {"demo", "demo   play the host application's role with a built-in playlist until interrupted",
     orvel::app::runDemoHostModuleCommand},
    {"mpris", "mpris  play it for the running music players (MPRIS) until interrupted", orvel::app::runMprisHostCommand},
    // The bridge's own child for one cover: not for people to run.
    {"mpris-artwork", "", orvel::app::runArtworkHostModuleCommand},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel::app;
    setProgramName("orvel-host");
    static const std::string usage = usageText("usage: orvel-host demo|mpris\n", commands);
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runCommandTable(commands, usage, arguments);
}
