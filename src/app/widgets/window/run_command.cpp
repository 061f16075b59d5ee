#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/widgets_commands.h"
#include "app/widgets/window/freed_memory.h"
#include "app/widgets/window/host_liveness_watch.h"
#include "app/widgets/window/timeline_scheduler.h"
#include "app/widgets/window/window_host_options.h"
#include "app/widgets/window/window_placement.h"
#include "app/widgets/window/widget_window.h"
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/file_watch.h"
#include "platform/desktop/work_area_watch.h"
#include "platform/desktop/widget_center_service.h"
#include "platform/dispatch/main_thread.h"
#include "platform/system/build_identifiers.h"
#include "shared/shared_store.h"
#include "views/widget_rendering.h"

namespace orvel::app {
namespace {

constexpr auto storeQuietPeriod = std::chrono::milliseconds(100);
// Another widget host owns the extension's name; the service manager should not restart us.
constexpr int anotherHostExitStatus = 3;

// Work posted to the main thread runs from GLib's main loop.
void plugMainLoopIntoMainThread() {
    platform::MainThreadExecutor executor;
    executor.post = [](std::function<void()> work) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    executor.runUntil = [](const std::function<bool()>& finished) {
        while (!finished()) g_main_context_iteration(nullptr, TRUE);
    };
    platform::setMainThreadExecutor(std::move(executor));
}

// The widget draws with Cairo into image surfaces and never uses OpenGL, yet GDK opens GL at
// start-up to rank the display's visuals, which maps the system's GL driver (with Mesa's
// software driver, some 50 MB resident). Off for this process, unless the user set GDK_GL; GDK
// reads it once, so it is removed again and the programs we start do not inherit it.
bool initializeDesktopWithoutOpenGL() {
    bool setHere = g_getenv("GDK_GL") == nullptr;
    if (setHere) g_setenv("GDK_GL", "disable", TRUE);
    bool initialized = platform::initializeDesktop();
    if (setHere) g_unsetenv("GDK_GL");
    return initialized;
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

// run [--family F …] [--size WxH] [--position X,Y]
int runWindowHostCommand(std::string_view, Arguments arguments) {
    int exitStatus = 0;
    std::optional<WindowHostOptions> options = parseWindowHostOptions(arguments, exitStatus);
    if (!options) return exitStatus;
    keepLargeBlocksInOwnMappings();
    if (!initializeDesktopWithoutOpenGL()) {
        std::fprintf(stderr, "%s: no display to show the widget on (is DISPLAY or WAYLAND_DISPLAY set?)\n",
                     std::string(programName()).c_str());
        return 1;
    }
    plugMainLoopIntoMainThread();

    std::vector<std::unique_ptr<WidgetWindow>> windows;
    WindowPlacementRequest placement;
    placement.firstPosition = options->position;
    for (platform::WidgetFamily family : options->families) {
        placement.sizes.push_back(options->size.value_or(defaultWidgetSize(family)));
        // A position given now wins over the one the user left the window at.
        placement.remembered.push_back(options->position ? std::nullopt : rememberedWindowPosition(family));
    }
    auto workArea = [] {
        std::optional<platform::WindowRect> area = platform::primaryWorkArea();
        return area ? std::optional<ui::Rect>(ui::Rect{area->x, area->y, area->width, area->height}) : std::nullopt;
    };
    placement.workArea = workArea();
    std::vector<ui::Point> positions = placeWindows(placement);
    for (std::size_t index = 0; index < options->families.size(); ++index) {
        WidgetWindowSettings settings;
        settings.family = options->families[index];
        settings.size = placement.sizes[index];
        settings.position = positions[index];
        windows.push_back(std::make_unique<WidgetWindow>(settings));
    }
    // The monitor changed its size or scale: every window is placed again into what is left,
    // where the user dragged it when they did.
    platform::WorkAreaWatch workAreaWatch([&] {
        placement.workArea = workArea();
        for (std::size_t index = 0; index < windows.size(); ++index) {
            if (std::optional<ui::Point> dragged = windows[index]->draggedTo()) placement.remembered[index] = dragged;
        }
        std::vector<ui::Point> placed = placeWindows(placement);
        for (std::size_t index = 0; index < windows.size(); ++index) windows[index]->moveTo(placed[index]);
    });

    // One timeline serves every window. A reload call and the host's going away ask for one;
    // a change in the store, when it can change the entry.
    TimelineScheduler timeline([&windows](const OrvelNowPlayingEntry& entry) {
        for (auto& window : windows) window->show(entry);
    });
    auto reloadAll = [&timeline] { timeline.requestNow(); };
    int status = 0;
    platform::WidgetCenterCallbacks callbacks;
    callbacks.reloadAllTimelines = reloadAll;
    callbacks.describe = [&windows, &timeline] {
        std::vector<WindowDescription> descriptions;
        TimelineStatistics statistics = timeline.statistics();
        for (auto& window : windows) {
            descriptions.push_back(window->describe());
            descriptions.back().timelineRequests = statistics.requests;
            descriptions.back().lastTimelineRequestMs = statistics.lastRequestMs;
        }
        return describeWindowHost(getpid(), descriptions);
    };
    callbacks.nameLost = [&status] {
        std::fprintf(stderr, "%s: cannot own the bus name %s; is another widget host running?\n",
                     std::string(programName()).c_str(), std::string(platform::extensionBundleIdentifier).c_str());
        status = anotherHostExitStatus;
        gtk_main_quit();
    };
    platform::WidgetCenterService service(platform::extensionBundleIdentifier, std::move(callbacks));
    platform::FileWatch storeWatch(sharedStoreFiles(), storeQuietPeriod, [&timeline] { timeline.storeChanged(); });

    HostLivenessWatch liveness({reloadAll});

    for (auto& window : windows) window->start();
    timeline.requestNow();
    guint interruptSource = g_unix_signal_add(SIGINT, quit, nullptr);
    guint terminateSource = g_unix_signal_add(SIGTERM, quit, nullptr);
    gtk_main();
    g_source_remove(interruptSource);
    g_source_remove(terminateSource);
    return status;
}

}  // namespace orvel::app
