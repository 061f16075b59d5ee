#include "platform/dispatch/concurrent_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace orvel::platform {
namespace {

std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(ConcurrentPerform, RunsEveryIndexExactlyOnce) {
    for (std::size_t iterations : {0u, 1u, 2u, 7u, 100u, 5000u}) {
        std::vector<std::atomic<int>> runs(iterations);
        concurrentPerform(iterations, [&](std::size_t index) { runs[index].fetch_add(1); });
        for (std::size_t index = 0; index < iterations; ++index) {
            EXPECT_EQ(runs[index].load(), 1) << index << " of " << iterations;
        }
    }
}

// Two indices that each wait for the other finish only when they run at the same time.
TEST(ConcurrentPerform, RunsIndicesAtTheSameTime) {
    if (concurrentQueueWidth() < 2) GTEST_SKIP() << "one processor";
    std::mutex mutex;
    std::condition_variable arrived;
    int present = 0;
    bool metTheOther[2] = {false, false};
    concurrentPerform(2, [&](std::size_t index) {
        std::unique_lock lock(mutex);
        ++present;
        arrived.notify_all();
        metTheOther[index] = arrived.wait_for(lock, std::chrono::seconds(20), [&] { return present == 2; });
    });
    EXPECT_TRUE(metTheOther[0] && metTheOther[1]);
}

// Work on the queue may spread its own work over the queue, and wait for a group, without
// waiting for itself.
TEST(ConcurrentPerform, NestedWorkAndGroupsFinish) {
    std::atomic<int> inner{0};
    concurrentPerform(16, [&](std::size_t) {
        concurrentPerform(16, [&](std::size_t) { inner.fetch_add(1); });
        DispatchGroup group;
        for (int piece = 0; piece < 4; ++piece) dispatchAsync(group, [&] { inner.fetch_add(1); });
        wait(group);
    });
    EXPECT_EQ(inner.load(), 16 * 16 + 16 * 4);
}

TEST(DispatchGroup, WaitReturnsAfterEveryPieceHasRun) {
    DispatchGroup group;
    std::atomic<int> ran{0};
    for (int piece = 0; piece < 50; ++piece) {
        dispatchAsync(group, [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ran.fetch_add(1);
        });
    }
    wait(group);
    EXPECT_EQ(ran.load(), 50);
    wait(group);  // nothing pending: returns at once
}

// Leaving a group's scope waits for its work, so the work may use the caller's locals.
TEST(DispatchGroup, GoingOutOfScopeWaitsForItsWork) {
    std::atomic<int> ran{0};
    {
        DispatchGroup group;
        for (int piece = 0; piece < 8; ++piece) {
            dispatchAsync(group, [&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ran.fetch_add(1);
            });
        }
    }
    EXPECT_EQ(ran.load(), 8);
}

// The point of the queue: workers are kept, not started anew for every call.
TEST(ConcurrentPerform, KeepsItsWorkersInsteadOfStartingNewOnes) {
    concurrentPerform(64, [](std::size_t) {});
    const std::size_t before = threadsOfThisProcess();
    for (int call = 0; call < 200; ++call) {
        concurrentPerform(64, [](std::size_t) {});
        DispatchGroup group;
        dispatchAsync(group, [] {});
        wait(group);
    }
    EXPECT_LE(threadsOfThisProcess(), before + concurrentQueueWidth());
}

}  // namespace
}  // namespace orvel::platform
