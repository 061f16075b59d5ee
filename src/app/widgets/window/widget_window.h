#pragma once
#include <memory>
#include <optional>

#include "app/widgets/window/window_description.h"
#include "platform/widgetkit/widget_family.h"
#include "ui/geometry.h"
#include "widget/now_playing_entry.h"

// One widget on the desktop: a window that shows the provider's entries as the platform's
// widget host does (live elements, clicks). The entries come from the process's one
// TimelineScheduler; each is laid out and drawn off the main loop and goes to screen through a
// FramePresenter; the window ties them to the desktop window's input and remembers where the
// user left it.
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

    void start();
    // A new entry: drawn, unless it shows the same picture as the last.
    void show(const OrvelNowPlayingEntry& entry);
    // What the window shows now (without the timeline statistics, which are the process's).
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
