#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

// The process's concurrent queue: a few worker threads, started when first needed and kept until
// the process ends. Short-lived threads cost a start each and, as they end, a flush of every
// processor's address translations; work spread over these costs neither.
namespace orvel::platform {

// The processors this process may run on (its affinity mask), at least 1.
int availableProcessors();

// The number of worker threads (the available processors, at most 8, at least 1).
std::size_t concurrentQueueWidth();

// Runs work(index) for every index in [0, iterations) on the workers and the calling thread, at
// most the queue's width at once, and returns when all have run (DispatchQueue.concurrentPerform).
// The caller takes indices itself, so a call from inside queued work, or while every worker is
// busy, still finishes.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t index)>& work);

// Work handed to the queue now and waited for later (DispatchGroup). A group is not left while
// its work may still run: going out of scope waits for it, so the work may use the caller's locals.
struct DispatchGroup {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t pending = 0;
    DispatchGroup() = default;
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;
    ~DispatchGroup();
};

// Queues `work` on the concurrent queue as part of `group` and returns at once.
void dispatchAsync(DispatchGroup& group, std::function<void()> work);

// Returns when every piece of the group's work has run; runs queued work meanwhile, so waiting
// never holds up the work it waits for.
void wait(DispatchGroup& group);

}  // namespace orvel::platform
