// orvel-host: a stand-in for the host application, so that the widget can be seen working.
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/host_demo/demo_command.h"

namespace {

constexpr orvel::app::Command commands[] = {
    {"demo", "demo   play the host application's role with a built-in playlist until interrupted",
     orvel::app::runDemoHostCommand},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel::app;
    setProgramName("orvel-host");
    static const std::string usage = usageText("usage: orvel-host demo\n", commands);
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runCommandTable(commands, usage, arguments);
}
