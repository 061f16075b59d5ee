#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// Watches files (GFileMonitor, on the default main context) and reports changes of content (a
// write, or a file renamed into place; not a creation or deletion alone) coalesced: the
// first change starts a quiet period, and one call follows when it ends, however many changes
// came in between. A file that does not exist yet is watched for its creation, as long as its
// folder exists.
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
