#include "platform/bus/running_applications.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvel::platform
