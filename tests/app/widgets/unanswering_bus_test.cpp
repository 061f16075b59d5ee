// The entry builds and the open intent with a session bus that accepts connections but never
// answers (a stopped dbus-daemon): they return, and the heartbeat alone decides liveness.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/system/build_identifiers.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "support/child_process.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"
#include "widget/now_playing_entry.h"

namespace orvel {
namespace {

// Generous: the child is killed when it runs longer, which proves that it does not hang.
constexpr auto returnsWithin = std::chrono::seconds(10);

testing::ChildProcessResult runWidgets(std::vector<std::string> arguments) {
    testing::ChildProcessRequest request;
    request.executable = ORVEL_WIDGETS_EXECUTABLE;
    request.arguments = std::move(arguments);
    request.timeout = returnsWithin;
    return testing::runChildProcess(request);
}

std::optional<OrvelNowPlayingEntry> entryOf(const testing::ChildProcessResult& result) {
    return decodeNowPlayingEntry(platform::bytesFromText(result.standardOutput.substr(0, result.standardOutput.find('\n'))));
}

class UnansweringBus : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    testing::PrivateSessionBus bus;
    // The host owned its name when the bus stopped: only an answer could tell.
    std::unique_ptr<testing::PrivateSessionBus::NameOwner> hostApplication = bus.ownName(platform::hostBundleIdentifier);
    std::unique_ptr<testing::PrivateSessionBus::NameOwner> widgetHost = bus.ownName(platform::extensionBundleIdentifier);

    void SetUp() override {
        ASSERT_TRUE(hostApplication);
        ASSERT_TRUE(widgetHost);
        bus.pause();
    }
    void TearDown() override { bus.resume(); }
};

TEST_F(UnansweringBus, EntryBuildsReturnAndCountTheHostAsNotRunning) {
    for (const char* request : {"timeline", "snapshot"}) {
        SCOPED_TRACE(request);
        const auto result = runWidgets({request});
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_NE(result.standardError.find("hostActive=false running=false heartbeatAgeSeconds=-1"), std::string::npos)
            << result.standardError;
    }
}

TEST_F(UnansweringBus, AFreshHeartbeatAloneMakesTheHostActive) {
    ASSERT_TRUE(host::writeHeartbeat());
    const auto result = runWidgets({"snapshot"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    auto entry = entryOf(result);
    ASSERT_TRUE(entry) << result.standardOutput;
    EXPECT_TRUE(entry->isHostActive);
}

TEST_F(UnansweringBus, OpenAppRecordsItsHeartbeatAndReturns) {
    const auto performed = runWidgets({"perform", "OrvelOpenAppIntent"});
    ASSERT_FALSE(performed.timedOut);
    ASSERT_EQ(performed.exitStatus, 0) << performed.standardError;
    EXPECT_TRUE(readHostHeartbeat());

    const auto result = runWidgets({"timeline"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_NE(result.standardError.find("hostActive=true running=false"), std::string::npos) << result.standardError;
}

}  // namespace
}  // namespace orvel
