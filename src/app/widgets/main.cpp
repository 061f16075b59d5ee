// orvel-widgets: the widget extension's executable.
#include <malloc.h>

#include <string_view>
#include <vector>

#include "app/widgets/widgets_commands.h"
#include "widget/now_playing_widget.h"

int main(int argc, char** argv) {
    using namespace orvel::app;
    // A few malloc arenas, not one a thread: the threads that load fonts and encode bands at once
    // wait for each other on a single arena, and an arena each would keep megabytes resident.
    mallopt(M_ARENA_MAX, 4);
    setProgramName("orvel-widgets");
    // The process runs the extension's bundle; creating it captures the stale-process guard's
    // launch values, before any command can ask whether the bundle was replaced.
    const orvel::OrvelWidgetsBundle bundle;
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runWidgetsCommand(arguments);
}
