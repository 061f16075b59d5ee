#pragma once
#include <memory>
#include <optional>

#include "app/widgets/window/window_description.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/geometry.h"

// One widget on the desktop: a window that shows the provider's entries as the platform's
// widget host does (timeline requests, reloads, live elements, clicks). The timelines come from
// a TimelineScheduler, the frames go to screen through a FramePresenter; the window ties them
// to the desktop window's input and remembers where the user left it.
namespace orvel::app {

struct WidgetWindowSettings {
    platform::WidgetFamily family = platform::WidgetFamily::systemMedium;
    ui::Size size{};
    std::optional<ui::Point> position;
};

class WidgetWindow {
public:
    explicit WidgetWindow(const WidgetWindowSettings& settings);
    ~WidgetWindow();
    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // Shows the window and asks for the first timeline.
    void start();
    // A timeline request now, whatever the reload date said.
    void reloadTimeline();
    // Whether the entry shown counts the host application as active.
    bool showsActiveHost() const;
    // What the window shows now.
    WindowDescription describe() const;
    // Puts the window there (the desktop's logical pixels); the user's own moves are kept apart.
    void moveTo(ui::Point position);
    // Where the user dragged the window since it opened, if anywhere.
    std::optional<ui::Point> draggedTo() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Where a window of the family was last left by the user (the standard defaults), if anywhere.
std::optional<ui::Point> rememberedWindowPosition(platform::WidgetFamily family);

}  // namespace orvel::app
