#pragma once
#include <optional>
#include <string>

#include "app/command_line/command_line.h"
#include "platform/dispatch/concurrent_queue.h"
#include "platform/widgetkit/widget_family.h"
#include "widget/now_playing_entry.h"

// The options that `render` and `tap` share: which entry, which family, how large.
namespace orvel::app {

enum class EntrySource { store, placeholder, file };
enum class RenderOutputFormat { png, treeDump };

struct WidgetRenderOptions {
    platform::WidgetFamily family = platform::WidgetFamily::systemSmall;
    double width = 0;  // points
    double height = 0;
    double scale = 2;
    EntrySource entrySource = EntrySource::store;
    std::string entryPath;
    std::string outputPath;
    RenderOutputFormat outputFormat = RenderOutputFormat::png;
    double tapX = 0;  // points, tap only
    double tapY = 0;
};

enum class WidgetCommand { render, tap };

// Parses the arguments after the command's name. On a usage error it has already written the
// one-line message and sets `exitStatus`; the result is then empty.
std::optional<WidgetRenderOptions> parseWidgetRenderOptions(WidgetCommand command, Arguments arguments, int& exitStatus);

// The entry the options name: built from the user's store as a snapshot request does (the
// stale-process check may end the process), the placeholder, or decoded from a file. A file
// that cannot be read or decoded gets a one-line message and sets `exitStatus`. Meanwhile the
// family's typefaces load on the concurrent queue as part of `textWarmUp`, which the caller
// keeps until it has laid the widget out.
std::optional<OrvelNowPlayingEntry> loadWidgetEntry(const WidgetRenderOptions& options, platform::DispatchGroup& textWarmUp,
                                                    int& exitStatus);

}  // namespace orvel::app
