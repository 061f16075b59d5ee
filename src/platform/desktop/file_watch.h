#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// Watches files (inotify, read from the default main context) and reports changes of content (a
// write, or a file renamed into place; not a creation, deletion or attribute change alone)
// coalesced: the first change starts a quiet period, and one call follows when it ends, however
// many changes came in between. A file that does not exist yet counts once it is written. Each
// folder's parent is watched too: a folder that does not exist yet, or that is removed (or moved
// away) and made again, is waited for there, and its appearance counts as a change.
namespace orvel::platform {

class FileWatch {
public:
    FileWatch(const std::vector<std::filesystem::path>& files, std::chrono::milliseconds quietPeriod,
              std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orvel::platform
