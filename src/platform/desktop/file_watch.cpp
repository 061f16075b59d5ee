#include "platform/desktop/file_watch.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

namespace orvel::platform {

// inotify directly, one watch per file, rather than GFileMonitor: GIO watches the whole folder
// for every kind of event, so the suite's shared-memory file (which every SQLite connection
// touches) and attribute changes would wake a quiet widget several times a second.
struct FileWatch::State {
    int descriptor = -1;
    guint source = 0;
    std::chrono::milliseconds quietPeriod{};
    std::function<void()> changed;
    guint pending = 0;

    struct Folder {
        std::filesystem::path path;
        std::set<std::string> names;  // the watched files in it
    };
    // Folders, watched for files created or renamed into place.
    std::map<int, Folder> folders;
    // Files, watched for writes; a file's watch ends when it is deleted or replaced.
    std::map<int, std::filesystem::path> files;
    // Folders that do not exist yet, waited for in their parent: parent watch → name → files.
    std::map<int, Folder> parents;
    std::map<int, std::map<std::string, std::set<std::string>>> awaited;
};

namespace {

using State = FileWatch::State;

constexpr std::uint32_t folderEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
constexpr std::uint32_t fileEvents = IN_MODIFY;

void scheduleChange(State& state) {
    if (state.pending) return;
    state.pending = g_timeout_add(
        static_cast<guint>(state.quietPeriod.count()),
        [](gpointer data) -> gboolean {
            auto& watched = *static_cast<State*>(data);
            watched.pending = 0;
            if (watched.changed) watched.changed();
            return G_SOURCE_REMOVE;
        },
        &state);
}

// Watches the file now there; true when it already holds something (a write may have come
// before the watch did).
bool watchFile(State& state, const std::filesystem::path& file) {
    int watch = inotify_add_watch(state.descriptor, file.c_str(), fileEvents);
    if (watch < 0) return false;
    state.files[watch] = file;
    struct stat status {};
    return stat(file.c_str(), &status) == 0 && status.st_size > 0;
}

bool watchFolder(State& state, const std::filesystem::path& folder, const std::set<std::string>& names) {
    int watch = inotify_add_watch(state.descriptor, folder.c_str(), folderEvents);
    if (watch < 0) return false;
    State::Folder& watched = state.folders[watch];
    watched.path = folder;
    watched.names.insert(names.begin(), names.end());
    for (const std::string& name : names) watchFile(state, folder / name);
    return true;
}

void handle(State& state, const inotify_event& event) {
    if (event.mask & IN_IGNORED) {
        state.files.erase(event.wd);
        return;
    }
    if (state.files.count(event.wd)) {
        if (event.mask & IN_MODIFY) scheduleChange(state);
        return;
    }
    std::string name = event.len ? std::string(event.name) : std::string();
    if (auto folder = state.folders.find(event.wd); folder != state.folders.end()) {
        if (!folder->second.names.count(name)) return;
        bool holdsContent = watchFile(state, folder->second.path / name);
        // Renamed into place: an atomic write. Created: content only if it already has some
        // (a reader of the suite creates its empty log file).
        if ((event.mask & IN_MOVED_TO) || holdsContent) scheduleChange(state);
        return;
    }
    auto parent = state.awaited.find(event.wd);
    if (parent == state.awaited.end()) return;
    auto folder = parent->second.find(name);
    if (folder == parent->second.end()) return;
    // The folder appeared (the host created the container): what it may already hold counts.
    if (watchFolder(state, state.parents[event.wd].path / name, folder->second)) {
        parent->second.erase(folder);
        scheduleChange(state);
    }
}

gboolean readEvents(gint descriptor, GIOCondition, gpointer data) {
    auto& state = *static_cast<State*>(data);
    alignas(inotify_event) char buffer[8192];
    while (true) {
        ssize_t length = read(descriptor, buffer, sizeof buffer);
        if (length <= 0) break;
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            handle(state, *event);
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path>& files, std::chrono::milliseconds quietPeriod,
                     std::function<void()> changed)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.quietPeriod = quietPeriod;
    state.changed = std::move(changed);
    state.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state.descriptor < 0) return;

    std::map<std::filesystem::path, std::set<std::string>> byFolder;
    for (const std::filesystem::path& file : files) byFolder[file.parent_path()].insert(file.filename().string());
    for (const auto& [folder, names] : byFolder) {
        if (watchFolder(state, folder, names)) continue;
        int watch = inotify_add_watch(state.descriptor, folder.parent_path().c_str(), folderEvents);
        if (watch < 0) continue;
        state.parents[watch].path = folder.parent_path();
        state.awaited[watch][folder.filename().string()] = names;
    }
    state.source = g_unix_fd_add(state.descriptor, G_IO_IN, readEvents, &state);
}

FileWatch::~FileWatch() {
    if (state_->source) g_source_remove(state_->source);
    if (state_->pending) g_source_remove(state_->pending);
    if (state_->descriptor >= 0) close(state_->descriptor);
}

}  // namespace orvel::platform
