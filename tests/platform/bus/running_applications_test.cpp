#include "platform/bus/running_applications.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/bus/session_bus.h"
#include "platform/system/build_identifiers.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

using testing::PrivateSessionBus;
using testing::TemporaryXdgHome;

TEST(RunningApplicationsTest, RunningExactlyWhileSomeoneOwnsTheName) {
    TemporaryXdgHome home;
    PrivateSessionBus bus;
    EXPECT_FALSE(isApplicationRunning(hostBundleIdentifier));
    auto owner = bus.ownName(hostBundleIdentifier);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(isApplicationRunning(hostBundleIdentifier));
    EXPECT_FALSE(isApplicationRunning(std::string(hostBundleIdentifier) + ".other"));
    EXPECT_FALSE(isApplicationRunning(extensionBundleIdentifier));
    owner.reset();
    EXPECT_FALSE(isApplicationRunning(hostBundleIdentifier));
}

TEST(RunningApplicationsTest, NoBusOrAnInvalidNameIsNotRunning) {
    TemporaryXdgHome home;
    EXPECT_EQ(sessionBus(), nullptr);
    EXPECT_FALSE(isApplicationRunning(hostBundleIdentifier));
    PrivateSessionBus bus;
    auto owner = bus.ownName(hostBundleIdentifier);
    ASSERT_TRUE(owner);
    for (auto name : {"", "no-dots", "a..b", ":1.0", "org.freedesktop.DBus/x"}) {
        EXPECT_FALSE(isApplicationRunning(name)) << name;
    }
}

TEST(RunningApplicationsTest, TheBusGoingAwayIsNotRunningAndANewBusIsFollowed) {
    TemporaryXdgHome home;
    {
        PrivateSessionBus first;
        auto owner = first.ownName(hostBundleIdentifier);
        ASSERT_TRUE(isApplicationRunning(hostBundleIdentifier));
        first.stop();
        EXPECT_FALSE(isApplicationRunning(hostBundleIdentifier));
    }
    PrivateSessionBus second;
    EXPECT_FALSE(isApplicationRunning(hostBundleIdentifier));
    auto owner = second.ownName(hostBundleIdentifier);
    EXPECT_TRUE(isApplicationRunning(hostBundleIdentifier));
}

// Asked first and answered after other work; a question dropped unanswered leaves no reply
// behind for the next one to take as its own.
TEST(RunningApplicationsTest, AQuestionIsAnsweredLaterAndADroppedOneLeavesNothingBehind) {
    TemporaryXdgHome home;
    PrivateSessionBus bus;
    RunningQuestion unowned = askIsApplicationRunning(hostBundleIdentifier);
    EXPECT_FALSE(isApplicationRunning(std::move(unowned)));
    auto owner = bus.ownName(hostBundleIdentifier);
    ASSERT_TRUE(owner);
    RunningQuestion owned = askIsApplicationRunning(hostBundleIdentifier);
    EXPECT_TRUE(isApplicationRunning(std::move(owned)));
    for (int round = 0; round < 2; ++round) {
        const bool ownedNow = round == 0;
        SCOPED_TRACE(ownedNow ? "dropped while owned" : "dropped while not owned");
        { RunningQuestion dropped = askIsApplicationRunning(hostBundleIdentifier); }
        if (ownedNow) owner.reset();
        else owner = bus.ownName(hostBundleIdentifier);
        EXPECT_EQ(isApplicationRunning(hostBundleIdentifier), !ownedNow);
    }
    EXPECT_FALSE(isApplicationRunning(askIsApplicationRunning(":1.0")));
}

// Generous: proves that the query gives up, not how fast.
constexpr auto givesUpWithin = std::chrono::seconds(10);

enum class Steps { one, two };

bool runningQueryTimed(std::chrono::steady_clock::duration& took, Steps steps = Steps::one) {
    const auto start = std::chrono::steady_clock::now();
    const bool running = steps == Steps::two ? isApplicationRunning(askIsApplicationRunning(hostBundleIdentifier))
                                             : isApplicationRunning(hostBundleIdentifier);
    took = std::chrono::steady_clock::now() - start;
    return running;
}

// A bus that accepts connections but never answers (a stopped dbus-daemon), whether it stopped
// before this process first connected to it or after: not running, and soon.
TEST(RunningApplicationsTest, ABusThatDoesNotAnswerIsNotRunningAndTheQueryReturns) {
    for (bool connectedBefore : {false, true}) {
        SCOPED_TRACE(connectedBefore ? "connected before the bus stopped" : "first connection to a stopped bus");
        TemporaryXdgHome home;
        PrivateSessionBus bus;
        auto owner = bus.ownName(hostBundleIdentifier);
        ASSERT_TRUE(owner);
        if (connectedBefore) {
            ASSERT_TRUE(isApplicationRunning(hostBundleIdentifier));
        }
        bus.pause();
        // The first call in two steps (asked, then answered), the second in one.
        for (int call = 0; call < 2; ++call) {
            std::chrono::steady_clock::duration took{};
            EXPECT_FALSE(runningQueryTimed(took, call == 0 ? Steps::two : Steps::one));
            EXPECT_LT(took, givesUpWithin);
        }
        // Once the bus answers again, so does the query (a connection that came through after
        // its caller gave up is used).
        bus.resume();
        bool running = false;
        for (int attempt = 0; attempt < 50 && !running; ++attempt) running = isApplicationRunning(hostBundleIdentifier);
        EXPECT_TRUE(running);
    }
}

}  // namespace
}  // namespace orvel::platform
