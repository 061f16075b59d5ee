/*
 * Checks on which thread and at what moment handed-over work runs. Posted work waits until the
 * test drains the queue, while the waiting form holds a worker back until its work is done. Queue
 * and executor belong to the whole process, so each test must leave the queue empty and the
 * built-in executor in place for the next.
 */
#include "platform/dispatch/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvel::platform {
namespace {

// gtest runs each test on the thread that runs main.
TEST(MainThread, WorkPostedFromAnotherThreadRunsOnTheMainThreadInPostingOrder) {
    ASSERT_TRUE(isMainThread());
    std::vector<int> order;
    std::vector<bool> onMainThread;
    std::thread poster([&] {
        EXPECT_FALSE(isMainThread());
        for (int index = 0; index < 3; ++index) {
            // The index is copied because the loop has ended by the time the work runs.
            runOnMainThread([&, index] {
                order.push_back(index);
                onMainThread.push_back(isMainThread());
            });
        }
    });
    poster.join();
    EXPECT_TRUE(order.empty()) << "posting must not run the work";
    runMainThreadQueue();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true, true}));
}

TEST(MainThread, WaitingFromAWorkerReturnsOnlyAfterTheMainThreadRanTheWork) {
    std::atomic<bool> ran = false;
    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        runOnMainThreadAndWait([&] {
            EXPECT_TRUE(isMainThread());
            ran = true;
        });
        EXPECT_TRUE(ran);
        workerDone = true;
        // The flag is set outside the queue's work, so the main thread may be asleep and has to be
        // woken to test its condition again.
        wakeMainThreadQueue();
    });
    // This must come before the join: the worker is waiting for work that this call runs, so
    // joining first would deadlock.
    runMainThreadQueueUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(MainThread, WaitingOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    runOnMainThreadAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainThread, APluggedInExecutorReceivesWaitingAndNewWork) {
    std::vector<std::function<void()>> received;
    int runs = 0;
    runOnMainThread([&] { ++runs; });  // waits in the built-in queue
    setMainThreadExecutor({[&](std::function<void()> work) { received.push_back(std::move(work)); },
                           [&](const std::function<bool()>& finished) {
                               while (!finished() && !received.empty()) {
                                   auto work = std::move(received.front());
                                   // The work is taken out before it is called, so work that posts
                                   // more can change the vector without harm.
                                   received.erase(received.begin());
                                   work();
                               }
                           }});
    runOnMainThread([&] { ++runs; });
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(runs, 0);
    runMainThreadQueueUntil([&] { return runs == 2; });
    EXPECT_EQ(runs, 2);
    // The executor's functions refer to this test's locals, so it has to be removed before they go
    // out of scope.
    setMainThreadExecutor({});
    runOnMainThread([&] { ++runs; });
    runMainThreadQueue();
    EXPECT_EQ(runs, 3) << "the built-in queue is back";
}

}  // namespace
}  // namespace orvel::platform
