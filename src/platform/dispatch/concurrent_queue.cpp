#include "platform/dispatch/concurrent_queue.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace orvel::platform {
namespace {

struct ConcurrentQueue {
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> work;
    std::size_t started = 0;  // workers running
};

// Never destroyed: workers wait on it until the process ends.
ConcurrentQueue& concurrentQueue() {
    static ConcurrentQueue* queue = new ConcurrentQueue();
    return *queue;
}

void runWorker(ConcurrentQueue& queue) {
    std::unique_lock lock(queue.mutex);
    for (;;) {
        queue.available.wait(lock, [&] { return !queue.work.empty(); });
        std::function<void()> next = std::move(queue.work.front());
        queue.work.pop_front();
        lock.unlock();
        next();
        lock.lock();
    }
}

// Queues `count` pieces of work, starting workers up to the width as they are needed.
void enqueue(std::vector<std::function<void()>> pieces) {
    ConcurrentQueue& queue = concurrentQueue();
    std::size_t toStart = 0;
    {
        std::lock_guard lock(queue.mutex);
        for (std::function<void()>& piece : pieces) queue.work.push_back(std::move(piece));
        const std::size_t wanted = std::min(concurrentQueueWidth(), queue.work.size());
        if (wanted > queue.started) {
            toStart = wanted - queue.started;
            queue.started = wanted;
        }
    }
    for (std::size_t index = 0; index < toStart; ++index) {
        try {
            std::thread([&queue] { runWorker(queue); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the callers take the work themselves (concurrentPerform, wait).
            std::lock_guard lock(queue.mutex);
            --queue.started;
        }
    }
    queue.available.notify_all();
}

// Runs one queued piece of work on this thread; false when none is waiting.
bool runOneQueued() {
    ConcurrentQueue& queue = concurrentQueue();
    std::function<void()> next;
    {
        std::lock_guard lock(queue.mutex);
        if (queue.work.empty()) return false;
        next = std::move(queue.work.front());
        queue.work.pop_front();
    }
    next();
    return true;
}

struct Iterations {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    const std::function<void(std::size_t)>* work = nullptr;
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;

    // Takes indices until none is left.
    void take() {
        std::size_t ran = 0;
        for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            (*work)(index);
            ++ran;
        }
        if (ran == 0) return;
        std::lock_guard lock(mutex);
        done += ran;
        if (done == count) allDone.notify_all();
    }
};

}  // namespace

int availableProcessors() {
    // One system call; the standard library's count reads a file under /sys and ignores the mask.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::size_t concurrentQueueWidth() {
    static const std::size_t width = std::clamp<std::size_t>(static_cast<std::size_t>(availableProcessors()), 1, 8);
    return width;
}

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t index)>& work) {
    if (iterations == 0) return;
    if (iterations == 1) {
        work(0);
        return;
    }
    // Shared with the helpers, which may start after the caller has finished everything.
    auto shared = std::make_shared<Iterations>();
    shared->count = iterations;
    shared->work = &work;
    // The caller is one of the threads: as many run at once as there are processors, never more
    // (on one processor, none but the caller).
    const std::size_t helpers = std::min(iterations, concurrentQueueWidth()) - 1;
    if (helpers == 0) {
        for (std::size_t index = 0; index < iterations; ++index) work(index);
        return;
    }
    std::vector<std::function<void()>> pieces;
    pieces.reserve(helpers);
    for (std::size_t index = 0; index < helpers; ++index) pieces.emplace_back([shared] { shared->take(); });
    enqueue(std::move(pieces));
    shared->take();
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

DispatchGroup::~DispatchGroup() { wait(*this); }

void dispatchAsync(DispatchGroup& group, std::function<void()> work) {
    {
        std::lock_guard lock(group.mutex);
        ++group.pending;
    }
    std::vector<std::function<void()>> pieces;
    pieces.emplace_back([&group, work = std::move(work)] {
        work();
        std::lock_guard lock(group.mutex);
        if (--group.pending == 0) group.finished.notify_all();
    });
    enqueue(std::move(pieces));
}

void wait(DispatchGroup& group) {
    for (;;) {
        {
            std::lock_guard lock(group.mutex);
            if (group.pending == 0) return;
        }
        if (!runOneQueued()) break;
    }
    std::unique_lock lock(group.mutex);
    group.finished.wait(lock, [&] { return group.pending == 0; });
}

}  // namespace orvel::platform
