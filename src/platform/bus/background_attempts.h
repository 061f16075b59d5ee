#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvel::platform {

// Work that may hang (connecting to a bus: its authentication has no timeout) runs on a thread of
// its own, one attempt per key at a time. Callers wait for it no longer than they want to; what an
// attempt makes after they gave up is kept by the work itself, for the next caller.
class BackgroundAttempts {
public:
    // Starts `work` for `key` unless an attempt is under way, then waits on `lock` until the
    // attempt has ended or `deadline` passes. `lock` holds the mutex that guards the caller's state
    // and this object; `work` takes it to store what it made and to call ended(). True when the
    // attempt ended in time; false when it did not or could not be started.
    bool startAndWait(std::unique_lock<std::mutex>& lock, const std::string& key, std::function<void()> work,
                      std::chrono::steady_clock::time_point deadline);
    // Called by the work, holding that mutex, when it has ended either way.
    void ended(const std::string& key);

private:
    struct Attempt {
        bool done = false;
    };
    std::map<std::string, std::shared_ptr<Attempt>> attempts_;
    std::condition_variable ended_;
};

}  // namespace orvel::platform
