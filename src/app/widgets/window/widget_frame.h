#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/system/date.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/layout.h"
#include "ui/render.h"
#include "widget/now_playing_entry.h"

// One picture of the widget: an entry laid out and drawn, with what the window needs to know
// about it. Building one reads nothing but its arguments, so it may run on any thread.
namespace orvel::app {

// The symbol drawn with the replace transition (play/pause), and the area its fade covers.
struct ReplacedSymbol {
    std::string name;
    ui::Rect area;
};

// What the frame shows, as the window describes it once the frame is on screen.
struct FrameContent {
    std::string title;
    std::string state;
    std::string symbol;
    bool isHostActive = false;
};

struct WidgetFrame {
    std::shared_ptr<const ui::LaidOutTree> tree;
    ui::RenderedFrame frame;
    std::optional<ReplacedSymbol> replacedSymbol;
    FrameContent content;
    double buildMs = 0;
};

WidgetFrame buildWidgetFrame(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family, ui::Size size, int scale,
                             Date now);

// The entry as the picture shows it: the build time alone changes nothing on screen.
bool samePicture(const OrvelNowPlayingEntry& left, const OrvelNowPlayingEntry& right);

bool hasLiveElements(const ui::LaidOutTree& tree);
// The button under the whole widget that runs the click action; it is no control of its own.
bool isClickActionLayer(const ui::LaidOutTree& tree, int node);

}  // namespace orvel::app
