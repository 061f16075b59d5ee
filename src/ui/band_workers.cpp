#include "ui/band_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvel::ui {
namespace {

// Starting threads for every frame costs more than the bands of a small frame save.
constexpr int mostWorkers = 8;

// One call's tasks. Shared with the workers, which may take it from the queue after the caller
// has returned: by then no task is left in it, and its `task` is not touched again.
struct Batch {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allFinished;
    int finished = 0;  // under `mutex`
};

void work(Batch& batch) {
    int finishedHere = 0;
    for (int index = batch.next.fetch_add(1); index < batch.count; index = batch.next.fetch_add(1)) {
        (*batch.task)(index);
        ++finishedHere;
    }
    if (finishedHere == 0) return;
    std::lock_guard lock(batch.mutex);
    batch.finished += finishedHere;
    if (batch.finished == batch.count) batch.allFinished.notify_all();
}

struct Workers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Batch>> queue;
    int threads = 0;
};

// Never destroyed: the workers wait on it until the process ends.
Workers& workers() {
    static Workers* kept = new Workers();
    return *kept;
}

void serve() {
    Workers& shared = workers();
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(shared.mutex);
            shared.wake.wait(lock, [&shared] { return !shared.queue.empty(); });
            batch = std::move(shared.queue.front());
            shared.queue.pop_front();
        }
        work(*batch);
    }
}

}  // namespace

void runOnWorkers(int count, const std::function<void(int)>& task) {
    if (count <= 1) {
        if (count == 1) task(0);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->task = &task;
    batch->count = count;
    Workers& shared = workers();
    {
        std::lock_guard lock(shared.mutex);
        const int helpers = std::min(count - 1, mostWorkers);
        while (shared.threads < helpers) {
            try {
                std::thread(serve).detach();
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the caller takes what is left
            }
            ++shared.threads;
        }
        for (int helper = 0; helper < helpers; ++helper) shared.queue.push_back(batch);
    }
    shared.wake.notify_all();
    work(*batch);
    std::unique_lock lock(batch->mutex);
    batch->allFinished.wait(lock, [&batch] { return batch->finished == batch->count; });
}

}  // namespace orvel::ui
