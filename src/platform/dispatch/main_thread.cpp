/*
 * Work for the main thread goes to a plugged-in executor or, while that has no `post`, into a
 * queue the main thread drains. One mutex guards the choice and the queue, and outside code runs
 * with it released, so work may post more work. New work and wakes signal one condition variable,
 * on which the main thread sleeps between pieces of work. A task started from the main thread runs
 * on its own thread and ends that sleep when it is done.
 */
#include "platform/dispatch/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace orvel::platform {
namespace {

struct MainThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    MainThreadExecutor executor;
    // Compared only for a change, so wrapping past the maximum does no harm.
    unsigned wakeCount = 0;
};

MainThreadState& state() {
    static MainThreadState instance;
    return instance;
}

// Static initialisation runs on the thread that runs main.
const std::thread::id mainThreadIdentifier = std::this_thread::get_id();

// Takes the next queued piece of work, if any.
std::function<void()> takeNext() {
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    // An empty function means an empty queue: runOnMainThread drops empty work, so a caller's loop
    // cannot stop early on one.
    if (shared.queue.empty()) return {};
    auto work = std::move(shared.queue.front());
    shared.queue.pop_front();
    return work;
}

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadIdentifier; }

void runOnMainThread(std::function<void()> work) {
    if (!work) return;
    auto& shared = state();
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.executor.post) {
            shared.queue.push_back(std::move(work));
            shared.changed.notify_all();
            return;
        }
        // Copied so it can be called unlocked: an executor that runs work at once may come back
        // here, and the mutex is not recursive.
        post = shared.executor.post;
    }
    post(std::move(work));
}

void runOnMainThreadAndWait(const std::function<void()>& work) {
    if (!work) return;
    // Queueing and waiting here would deadlock, as this thread is the one that must run the work.
    if (isMainThread()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    runOnMainThread([&work, &done] {
        work();
        done.set_value();
    });
    finished.wait();
}

void setMainThreadExecutor(MainThreadExecutor executor) {
    auto& shared = state();
    std::deque<std::function<void()>> waiting;
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard lock(shared.mutex);
        shared.executor = std::move(executor);
        if (!shared.executor.post) return;
        // Emptied under the lock that installs the executor, so each waiting piece is handed over
        // once.
        waiting.swap(shared.queue);
        post = shared.executor.post;
    }
    for (auto& work : waiting) post(std::move(work));
}

void wakeMainThreadQueue() {
    auto& shared = state();
    std::unique_lock lock(shared.mutex);
    if (shared.executor.post) {
        auto post = shared.executor.post;
        lock.unlock();
        // Only the built-in loop watches the counter, so an executor gets an empty piece of work
        // as its wake.
        post([] {});
        return;
    }
    ++shared.wakeCount;
    shared.changed.notify_all();
}

void runMainThreadQueueUntil(const std::function<bool()>& finished) {
    auto& shared = state();
    std::function<void(const std::function<bool()>&)> runUntil;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.executor.post) runUntil = shared.executor.runUntil;
    }
    if (runUntil) {
        runUntil(finished);
        return;
    }
    for (;;) {
        while (auto work = takeNext()) {
            work();
            if (finished()) return;
        }
        std::unique_lock lock(shared.mutex);
        // Read before `finished` is called: if the count goes from 3 to 4 during that call, the
        // wait below returns at once.
        unsigned wakeCountSeen = shared.wakeCount;
        lock.unlock();
        if (finished()) return;
        lock.lock();
        // A wake or new work after the check above ends the wait, so none is missed.
        shared.changed.wait(lock, [&] { return !shared.queue.empty() || shared.wakeCount != wakeCountSeen; });
    }
}

void runMainThreadQueue() {
    while (auto work = takeNext()) work();
}

void runAsTask(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread task([&] {
        work();
        // Set before the wake; the other way round, the loop could check, find it false and sleep
        // with no wake to come.
        done = true;
        wakeMainThreadQueue();
    });
    if (isMainThread()) {
        // Main-thread work the task posts (and waits for) runs here meanwhile.
        runMainThreadQueueUntil([&] { return done.load(); });
    }
    task.join();
}

}  // namespace orvel::platform
