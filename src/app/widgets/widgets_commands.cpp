/*
 * Builds the command table and runs command lines against it. Core commands point at their own
 * functions, while drawing and window commands point at one of two forwarders that go through the
 * module loader. The usage text and the dispatch both read the same table.
 */
#include "app/widgets/widgets_commands.h"

#include <algorithm>
#include <string>

#include "app/widgets/module_loader.h"

namespace orvel::app {
namespace {

// A table row holds a plain function pointer, which cannot carry a module, so each module has its
// own forwarder.
int runInDrawingModule(std::string_view command, Arguments arguments) {
    return runWidgetsModuleCommand(WidgetsModule::drawing, command, arguments);
}
int runInWindowModule(std::string_view command, Arguments arguments) {
    return runWidgetsModuleCommand(WidgetsModule::window, command, arguments);
}

// The run argument is dropped, so this table makes no reference to functions such as
// runRenderCommand.
#define ORVEL_WIDGETS_IN_DRAWING_MODULE(names, usage, run) Command{names, usage, runInDrawingModule},
#define ORVEL_WIDGETS_IN_WINDOW_MODULE(names, usage, run) Command{names, usage, runInWindowModule},
constexpr Command commands[] = {ORVEL_WIDGETS_COMMANDS(ORVEL_WIDGETS_COMMAND_HERE, ORVEL_WIDGETS_IN_DRAWING_MODULE,
                                                       ORVEL_WIDGETS_IN_WINDOW_MODULE)};

static_assert(std::ranges::all_of(commands, [](const Command& command) { return command.usage.starts_with(command.names); }),
              "a usage line starts with its command's names");

}  // namespace

std::span<const Command> widgetsCommands() { return commands; }

int runWidgetsCommand(Arguments arguments) {
    // Built on the first call and kept for later ones.
    static const std::string usage = usageText("usage: orvel-widgets COMMAND [OPTIONS]\n", commands);
    return runCommandTable(commands, usage, arguments);
}

}  // namespace orvel::app
