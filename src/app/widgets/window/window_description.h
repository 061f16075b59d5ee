#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/widgets/window/widget_frame.h"
#include "platform/widgetkit/widget_family.h"
#include "platform/system/json_writer.h"
#include "ui/geometry.h"

// What the window host shows, for the widget center's Describe call: each window's last frame
// on screen, its buttons and its timings.
namespace orvel::app {

struct ButtonDescription {
    std::string name;
    ui::Rect frame;
    // Its last press did not reach the host application, and the window shows that now.
    bool notSent = false;
};

struct WindowDescription {
    platform::WidgetFamily family = platform::WidgetFamily::systemMedium;
    FrameContent presented;
    double presentedAt = 0;
    std::uint64_t renders = 0;
    std::uint64_t liveRedraws = 0;
    double lastLiveRedrawMs = 0;
    double lastTimelineRequestMs = 0;
    double lastRenderMs = 0;
    std::uint64_t timelineRequests = 0;
    int scale = 1;
    std::vector<ButtonDescription> buttons;
    std::uint64_t x11Window = 0;
};

void writeWindowDescription(json::JsonWriter& writer, const WindowDescription& window);

// {"pid":<pid>,"windows":[<window>,...]}
std::string describeWindowHost(std::int64_t pid, std::span<const WindowDescription> windows);

}  // namespace orvel::app
