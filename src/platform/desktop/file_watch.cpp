#include "platform/desktop/file_watch.h"

#include <gio/gio.h>

namespace orvel::platform {

struct FileWatch::State {
    std::vector<GFileMonitor*> monitors;
    std::chrono::milliseconds quietPeriod{};
    std::function<void()> changed;
    guint pending = 0;
};

namespace {

gboolean reportChange(gpointer data) {
    auto& state = *static_cast<FileWatch::State*>(data);
    state.pending = 0;
    if (state.changed) state.changed();
    return G_SOURCE_REMOVE;
}

void fileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    auto& state = *static_cast<FileWatch::State*>(data);
    // New content arrives as a change, or as a file renamed into place (an atomic write).
    // Everything else is noise: attributes, the hint that a writer is done (GIO sends it on a
    // timer for a file kept open), and the suite's log file, which SQLite deletes when its last
    // connection closes and creates again when a reader opens it, content unchanged.
    if (event != G_FILE_MONITOR_EVENT_CHANGED && event != G_FILE_MONITOR_EVENT_RENAMED &&
        event != G_FILE_MONITOR_EVENT_MOVED_IN) {
        return;
    }
    if (state.pending) return;
    state.pending = g_timeout_add(static_cast<guint>(state.quietPeriod.count()), reportChange, &state);
}

}  // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path>& files, std::chrono::milliseconds quietPeriod,
                     std::function<void()> changed)
    : state_(std::make_unique<State>()) {
    state_->quietPeriod = quietPeriod;
    state_->changed = std::move(changed);
    for (const std::filesystem::path& path : files) {
        GFile* file = g_file_new_for_path(path.c_str());
        GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (!monitor) continue;
        // GIO's own rate limit would hold back a second change for a whole second.
        g_file_monitor_set_rate_limit(monitor, 0);
        g_signal_connect(monitor, "changed", G_CALLBACK(fileChanged), state_.get());
        state_->monitors.push_back(monitor);
    }
}

FileWatch::~FileWatch() {
    for (GFileMonitor* monitor : state_->monitors) {
        g_signal_handlers_disconnect_by_data(monitor, state_.get());
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
    if (state_->pending) g_source_remove(state_->pending);
}

}  // namespace orvel::platform
