#include <cstdio>
#include <string>

#include "app/widgets/drawing/render_options.h"
#include "app/widgets/widgets_commands.h"
#include "platform/system/clock.h"
#include "views/widget_rendering.h"

namespace orvel::app {

// tap --family F [--size WxH] [--placeholder | --entry FILE] --at X,Y
int runTapCommand(std::string_view, Arguments arguments) {
    int exitStatus = 0;
    std::optional<WidgetRenderOptions> options = parseWidgetRenderOptions(WidgetCommand::tap, arguments, exitStatus);
    if (!options) return exitStatus;
    platform::DispatchGroup textWarmUp;
    std::optional<OrvelNowPlayingEntry> entry = loadWidgetEntry(*options, textWarmUp, exitStatus);
    if (!entry) return exitStatus;

    ui::LaidOutTree tree = layoutWidget(*entry, options->family, {options->width, options->height}, platform::now());
    std::optional<platform::Intent> intent = widgetIntentForTap(tree, {options->tapX, options->tapY});
    if (!intent) {
        std::puts("null");
        return 0;
    }
    // As the platform does: perform runs as a task while this thread serves the main-thread queue.
    platform::performIntentAsTask(*intent);
    std::puts(intentTapJSON(*intent).c_str());
    return 0;
}

}  // namespace orvel::app
