/*
 * Runs slow work on detached threads, one per key, while callers wait on a shared condition
 * variable up to their own deadline.
 */
#include "platform/bus/background_attempts.h"

#include <system_error>
#include <thread>

namespace orvel::platform {

bool BackgroundAttempts::startAndWait(std::unique_lock<std::mutex>& lock, const std::string& key,
                                      std::function<void()> work, std::chrono::steady_clock::time_point deadline) {
    std::shared_ptr<Attempt>& slot = attempts_[key];
    if (!slot) {
        slot = std::make_shared<Attempt>();
        try {
            std::thread(std::move(work)).detach();
        } catch (const std::system_error&) {
            attempts_.erase(key);
            return false;
        }
    }
    // ended() erases the map entry while this caller sleeps, so the wait holds its own share of
    // the attempt instead of the reference into the map.
    std::shared_ptr<Attempt> attempt = slot;
    return ended_.wait_until(lock, deadline, [&] { return attempt->done; });
}

void BackgroundAttempts::ended(const std::string& key) {
    if (auto found = attempts_.find(key); found != attempts_.end()) {
        found->second->done = true;
        attempts_.erase(found);
    }
    ended_.notify_all();
}

}  // namespace orvel::platform
