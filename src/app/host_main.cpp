// orvel-host: a stand-in for the host application, so that the widget can be seen working.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_demo_command.h"
#include "app/host_mpris/host_mpris_command.h"

namespace {

constexpr const char* usageText =
    "usage: orvel-host demo|mpris\n"
    "  demo   play the host application's role with a built-in playlist until interrupted\n"
    "  mpris  play it for the running music players (MPRIS) until interrupted\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel::app;
    setProgramName("orvel-host");
    // Leaves out the program name. The views point into `argv`, which lasts as long as the
    // process.
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        // A missing command is an error, so the usage goes to stderr with a failing status; asked
        // for by name, it goes to stdout with status 0.
        std::fputs(usageText, stderr);
        return usageExitStatus;
    }
    std::string_view command = arguments.front();
    // The emptiness check above guarantees the element that `subspan(1)` skips, so a lone command
    // passes an empty list.
    if (command == "demo") return runDemoHostCommand(Arguments(arguments).subspan(1));
    if (command == "mpris") return runMprisHostCommand(Arguments(arguments).subspan(1));
    if (command == "--help" || command == "help") {
        std::fputs(usageText, stdout);
        return 0;
    }
    return usageError(std::string("unknown command \"").append(command).append("\""));
}
