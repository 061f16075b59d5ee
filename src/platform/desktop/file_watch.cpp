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

    // A watched folder: the files it holds that are watched, and the folders in it that hold
    // some (a folder's parent is watched for as long as the folder is, so that the folder being
    // removed and made again is seen).
    struct Folder {
        std::filesystem::path path;
        std::set<std::string> files;
        std::map<std::string, std::set<std::string>> children;  // folder name → its files
    };
    std::map<int, Folder> folders;
    // Files, watched for writes; a file's watch ends when it is deleted or replaced.
    std::map<int, std::filesystem::path> files;
};

namespace {

using State = FileWatch::State;

// IN_MASK_ADD: a folder may be watched both for its files and as the parent of another.
constexpr std::uint32_t folderEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MOVE_SELF | IN_MASK_ADD;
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

State::Folder* watchFolderOnly(State& state, const std::filesystem::path& folder) {
    int watch = inotify_add_watch(state.descriptor, folder.c_str(), folderEvents);
    if (watch < 0) return nullptr;
    State::Folder& watched = state.folders[watch];
    watched.path = folder;
    return &watched;
}

// Watches the folder and the files named in it; true when the folder is there.
bool watchFolder(State& state, const std::filesystem::path& folder, const std::set<std::string>& names) {
    State::Folder* watched = watchFolderOnly(state, folder);
    if (!watched) return false;
    watched->files.insert(names.begin(), names.end());
    for (const std::string& name : names) watchFile(state, folder / name);
    return true;
}

void handle(State& state, const inotify_event& event) {
    if (event.mask & IN_IGNORED) {
        state.files.erase(event.wd);
        state.folders.erase(event.wd);
        return;
    }
    if (state.files.count(event.wd)) {
        if (event.mask & IN_MODIFY) scheduleChange(state);
        return;
    }
    auto folder = state.folders.find(event.wd);
    if (folder == state.folders.end()) return;
    if (event.mask & IN_MOVE_SELF) {
        // Moved away, the watch would follow it; the parent waits for the name to come back.
        inotify_rm_watch(state.descriptor, event.wd);
        return;
    }
    std::string name = event.len ? std::string(event.name) : std::string();
    if (folder->second.files.count(name)) {
        bool holdsContent = watchFile(state, folder->second.path / name);
        // Renamed into place: an atomic write. Created: content only if it already has some
        // (a reader of the suite creates its empty log file).
        if ((event.mask & IN_MOVED_TO) || holdsContent) scheduleChange(state);
        return;
    }
    auto child = folder->second.children.find(name);
    if (child == folder->second.children.end()) return;
    // The folder appeared (the host created the container, perhaps again): what it may already
    // hold counts. Copied first: watching may add to the map that holds it.
    std::filesystem::path path = folder->second.path / name;
    std::set<std::string> names = child->second;
    if (watchFolder(state, path, names)) scheduleChange(state);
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
        // The parent first, so that a folder made between the two calls is not missed.
        if (State::Folder* parent = watchFolderOnly(state, folder.parent_path())) {
            parent->children[folder.filename().string()] = names;
        }
        watchFolder(state, folder, names);
    }
    state.source = g_unix_fd_add(state.descriptor, G_IO_IN, readEvents, &state);
}

FileWatch::~FileWatch() {
    if (state_->source) g_source_remove(state_->source);
    if (state_->pending) g_source_remove(state_->pending);
    if (state_->descriptor >= 0) close(state_->descriptor);
}

}  // namespace orvel::platform
