// orvel-widgets: the widget extension's executable.
#include <malloc.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/module_loader.h"
#include "app/widgets/widgets_commands.h"
#include "widget/now_playing_widget.h"

namespace {

using namespace orvel::app;

int runInDrawingModule(std::string_view command, Arguments arguments) {
    return runWidgetsModuleCommand(WidgetsModule::drawing, command, arguments);
}
int runInWindowModule(std::string_view command, Arguments arguments) {
    return runWidgetsModuleCommand(WidgetsModule::window, command, arguments);
}

// The executable's rows: its own commands, and the modules' through the module loader.
#define ORVEL_WIDGETS_IN_DRAWING_MODULE(names, usage, run) Command{names, usage, runInDrawingModule},
#define ORVEL_WIDGETS_IN_WINDOW_MODULE(names, usage, run) Command{names, usage, runInWindowModule},
constexpr Command commands[] = {ORVEL_WIDGETS_COMMANDS(ORVEL_WIDGETS_COMMAND_HERE, ORVEL_WIDGETS_IN_DRAWING_MODULE,
                                                       ORVEL_WIDGETS_IN_WINDOW_MODULE)};

static_assert(std::ranges::all_of(commands, [](const Command& command) { return command.usage.starts_with(command.names); }),
              "a usage line starts with its command's names");

}  // namespace

int main(int argc, char** argv) {
    // A few malloc arenas, not one a thread: the threads that load fonts and encode bands at once
    // wait for each other on a single arena, and an arena each would keep megabytes resident.
    mallopt(M_ARENA_MAX, 4);
    setProgramName("orvel-widgets");
    // The process runs the extension's bundle; creating it captures the stale-process guard's
    // launch values, before any command can ask whether the bundle was replaced.
    const orvel::OrvelWidgetsBundle bundle;
    static const std::string usage = usageText("usage: orvel-widgets COMMAND [OPTIONS]\n", commands);
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runCommandTable(commands, usage, arguments);
}
