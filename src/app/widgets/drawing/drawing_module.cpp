// The drawing module: the commands that lay out and draw the widget's views.
#include <cstdio>
#include <string>

#include "app/widgets/drawing/render_options.h"
#include "app/widgets/drawing/short_lived_heap.h"
#include "app/widgets/module_interface.h"
#include "app/widgets/widgets_commands.h"
#include "intents/press_outcome.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "ui/png_encoding.h"
#include "ui/tree_dump.h"
#include "views/artwork_view.h"
#include "views/widget_rendering.h"

ORVEL_WIDGETS_MODULE_ENTRY_POINT_DEFINITION(ORVEL_WIDGETS_COMMAND_ELSEWHERE, ORVEL_WIDGETS_COMMAND_HERE,
                                            ORVEL_WIDGETS_COMMAND_ELSEWHERE)

namespace orvel::app {
namespace {

struct LaidOutRequest {
    WidgetRenderOptions options;
    ui::LaidOutTree tree;
    Date now;  // when it was laid out
};

// The entry the arguments name, laid out; the family's typefaces load meanwhile.
std::optional<LaidOutRequest> layOutRequest(WidgetCommand command, Arguments arguments, int& exitStatus) {
    std::optional<WidgetRenderOptions> options = parseWidgetRenderOptions(command, arguments, exitStatus);
    if (!options) return std::nullopt;
    platform::DispatchGroup textWarmUp;
    std::optional<OrvelNowPlayingEntry> entry = loadWidgetEntry(*options, textWarmUp, exitStatus);
    if (!entry) return std::nullopt;
    const Date now = platform::now();
    ui::LaidOutTree tree = layoutWidget(*entry, options->family, {options->width, options->height}, now, options->scale);
    return LaidOutRequest{std::move(*options), std::move(tree), now};
}

}  // namespace

// render --family F [--size WxH] [--scale S] [--placeholder | --entry FILE] --output FILE.png|FILE.json
int runRenderCommand(std::string_view, Arguments arguments) {
    placeHeapOnHugePages();
    int exitStatus = 0;
    std::optional<LaidOutRequest> request = layOutRequest(WidgetCommand::render, arguments, exitStatus);
    if (!request) return exitStatus;
    const WidgetRenderOptions& options = request->options;
    bool written = false;
    if (options.outputFormat == RenderOutputFormat::png) {
        ui::RenderedFrame frame = renderWidget(request->tree, options.scale, request->now);
        // The decoded pictures are not needed while encoding: neither the tree's nor those kept
        // for a next render this process will not make. Their blocks serve the encoder's.
        request->tree = {};
        forgetDecodedPictures(platform::FreedPictureMemory::keptInHeap);
        written = ui::writePNG(frame, options.outputPath);
    } else {
        std::string dump = ui::treeDumpJSON(request->tree);
        dump.push_back('\n');
        written = platform::writeFileAtomically(options.outputPath, platform::bytesFromText(dump),
                                                  platform::Durability::notDurable, platform::NewFileMode::readableByAll);
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write \"%s\"\n", std::string(programName()).c_str(), options.outputPath.c_str());
        return 1;
    }
    return 0;
}

// tap --family F [--size WxH] [--placeholder | --entry FILE] --at X,Y
int runTapCommand(std::string_view, Arguments arguments) {
    int exitStatus = 0;
    std::optional<LaidOutRequest> request = layOutRequest(WidgetCommand::tap, arguments, exitStatus);
    if (!request) return exitStatus;
    std::optional<platform::Intent> intent = widgetIntentForTap(request->tree, {request->options.tapX, request->options.tapY});
    if (!intent) {
        std::puts("null");
        return 0;
    }
    // As the platform does: perform runs as a task while this thread serves the main-thread queue.
    std::vector<SharedStoreWriteFault> faults = performIntentAsTaskRecordingFaults(*intent);
    std::puts(intentTapJSON(*intent).c_str());
    return reportStoreWriteFaults("tap", faults);
}

}  // namespace orvel::app
