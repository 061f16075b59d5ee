// orvel-widgets: the widget extension's executable.
#include <malloc.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/widgets_commands.h"
#include "app/widgets_module_loader.h"
#include "widget/stale_process_guard.h"

namespace {

constexpr const char* usageText =
    "usage: orvel-widgets COMMAND [OPTIONS]\n"
    "  placeholder|snapshot|timeline [--family F]   answer one timeline request as JSON\n"
    "  serve                                       answer JSON requests read from stdin, one a line\n"
    "  palette FILE|-                              print the artwork palette of an image\n"
    "  intents                                     print every intent's metadata\n"
    "  perform INTENT [NAME=VALUE ...]             create and perform one intent\n"
    "  render --family F [--size WxH] [--scale S] [--placeholder|--entry FILE] --output FILE.png|FILE.json\n"
    "  tap --family F [--size WxH] [--placeholder|--entry FILE] --at X,Y   perform the intent under a point\n"
    "  run [--family F ...] [--size WxH] [--position X,Y]   show the widget on the desktop\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel::app;
    // A few malloc arenas, not one a thread: the threads that load fonts and encode bands at once
    // wait for each other on a single arena, and an arena each would keep megabytes resident.
    mallopt(M_ARENA_MAX, 4);
    setProgramName("orvel-widgets");
    // The bundle's creation: the guard's launch values describe the bundle at process start.
    orvel::captureLaunchBundleIdentity();

    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::fputs(usageText, stderr);
        return usageExitStatus;
    }
    std::string_view command = arguments.front();
    Arguments rest = Arguments(arguments).subspan(1);
    if (command == "placeholder" || command == "snapshot" || command == "timeline") return runProviderRequestCommand(command, rest);
    if (command == "serve") return runServeCommand(rest);
    if (command == "palette") return runPaletteCommand(rest);
    if (command == "intents") return runIntentsCommand(rest);
    if (command == "perform") return runPerformCommand(rest);
    // Cairo, Pango and GTK are loaded only by the commands that draw or show a window.
    if (command == "render" || command == "tap") return runWidgetsModuleCommand(WidgetsModule::drawing, command, rest);
    if (command == "run") return runWidgetsModuleCommand(WidgetsModule::window, command, rest);
    if (command == "--help" || command == "help") {
        std::fputs(usageText, stdout);
        return 0;
    }
    return usageError(std::string("unknown command \"").append(command).append("\""));
}
