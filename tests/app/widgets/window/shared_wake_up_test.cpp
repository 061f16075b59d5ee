#include "app/widgets/window/shared_wake_up.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvel::app {
namespace {

using Clock = SharedWakeUp::Clock;
using std::chrono::milliseconds;

// Runs the default main context until `done` or the deadline.
void runUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(2000)) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(200);
    }
}

// Wake-ups due at one moment run in one dispatch, in the order they were started, and never
// before their moment; one started again from another's work, or cancelled or destroyed by it,
// does not run then.
TEST(SharedWakeUpTest, ThoseDueTogetherRunTogetherAndAChangeFromAnEarlierOnesWorkHolds) {
    std::vector<std::string> ran;
    auto due = Clock::now() + milliseconds(30);
    SharedWakeUp first, second, restarted, cancelled;
    auto destroyed = std::make_unique<SharedWakeUp>();
    std::vector<Clock::time_point> ranAt;
    first.start(due, [&] {
        ran.push_back("first");
        ranAt.push_back(Clock::now());
        restarted.start(Clock::now() + milliseconds(40), [&] { ran.push_back("restarted later"); });
        cancelled.cancel();
        destroyed.reset();
    });
    second.start(due, [&] {
        ran.push_back("second");
        ranAt.push_back(Clock::now());
    });
    restarted.start(due, [&] { ran.push_back("restarted at first"); });
    cancelled.start(due, [&] { ran.push_back("cancelled"); });
    destroyed->start(due, [&] { ran.push_back("destroyed"); });

    runUntil([&] { return ran.size() >= 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "restarted later"}));
    ASSERT_EQ(ranAt.size(), 2u);
    EXPECT_GE(ranAt[0], due);
    EXPECT_FALSE(first.pending());
    EXPECT_FALSE(restarted.pending());
}

// A wake-up started again for a sooner moment, or cancelled, moves the shared timer with it.
TEST(SharedWakeUpTest, TheTimerFollowsTheEarliestPendingWakeUp) {
    std::vector<std::string> ran;
    SharedWakeUp late, soon, gone;
    late.start(Clock::now() + milliseconds(400), [&] { ran.push_back("late"); });
    gone.start(Clock::now() + milliseconds(10), [&] { ran.push_back("gone"); });
    gone.cancel();
    soon.start(Clock::now() + milliseconds(600), [&] { ran.push_back("soon"); });
    soon.start(Clock::now() + milliseconds(20), [&] { ran.push_back("soon"); });
    runUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<std::string>{"soon"});
    EXPECT_TRUE(late.pending());
    runUntil([&] { return ran.size() >= 2; });
    EXPECT_EQ(ran, (std::vector<std::string>{"soon", "late"}));
}

}  // namespace
}  // namespace orvel::app
