#include <cstdio>
#include <string>

#include "app/widgets/drawing/render_options.h"
#include "app/widgets/widgets_commands.h"
#include "platform/system/clock.h"
#include "ui/tree_dump.h"
#include "views/artwork_view.h"
#include "views/widget_rendering.h"

namespace orvel::app {

// render --family F [--size WxH] [--scale S] [--placeholder | --entry FILE] --output FILE.png|FILE.json
int runRenderCommand(std::string_view, Arguments arguments) {
    int exitStatus = 0;
    std::optional<WidgetRenderOptions> options = parseWidgetRenderOptions(WidgetCommand::render, arguments, exitStatus);
    if (!options) return exitStatus;
    platform::DispatchGroup textWarmUp;
    std::optional<OrvelNowPlayingEntry> entry = loadWidgetEntry(*options, textWarmUp, exitStatus);
    if (!entry) return exitStatus;

    const Date now = platform::now();
    std::optional<ui::LaidOutTree> tree = layoutWidget(*entry, options->family, {options->width, options->height}, now);
    entry.reset();
    bool written = false;
    if (options->outputFormat == RenderOutputFormat::png) {
        ui::RenderedFrame frame = renderWidget(*tree, options->scale, now);
        // The decoded pictures are not needed while encoding: neither the tree's nor those kept
        // for a next render this process will not make.
        tree.reset();
        forgetDecodedPictures();
        written = writeWidgetPNG(frame, options->outputPath);
    } else {
        std::string dump = ui::treeDumpJSON(*tree);
        dump.push_back('\n');
        written = writeRenderedFile(options->outputPath, platform::bytesFromText(dump));
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write \"%s\"\n", std::string(programName()).c_str(), options->outputPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace orvel::app
