#include "intents/queue_open_intents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>

#include "intent_storage_fixture.h"
#include "platform/dispatch/main_thread.h"
#include "platform/system/build_identifiers.h"
#include "support/desktop_entry_stand_in.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"
#include "support/url_handler_stand_in.h"

namespace orvel {
namespace {

class QueueOpenIntentPerform : public IntentStorage {};

TEST_F(QueueOpenIntentPerform, SkipQueuesThePositionUncheckedAndLeavesTheSnapshotAlone) {
    storeSnapshotText(hostSnapshotJSON);  // one item in Up Next
    // With a single item in Up Next, 3 and -1 cannot name a track, yet they are queued as given.
    // The two limits show that the full 64-bit range survives being stored and read back.
    const std::int64_t positions[] = {3, 0, -1, 1, std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
    for (auto position : positions) perform(OrvelSkipToQueueItemIntent{position});

    auto requests = queue();
    ASSERT_EQ(requests.size(), std::size(positions));
    // Requests must come back in the order of the presses, each with its own position, and equal
    // commands are not merged.
    for (std::size_t index = 0; index < std::size(positions); ++index) {
        EXPECT_EQ(requests[index].command, OrvelWidgetPlaybackCommand::skipToQueueItem);
        EXPECT_EQ(requests[index].argument, positions[index]);
    }
    EXPECT_EQ(fileCopy(), platform::bytesFromText(hostSnapshotJSON));
    EXPECT_EQ(defaultsCopy(), platform::bytesFromText(hostSnapshotJSON));
}

// The default is an actual 0 in the request, not a missing argument as with the playback actions.
TEST_F(QueueOpenIntentPerform, SkipCreatedWithoutArgumentsQueuesPositionZero) {
    auto intent = skipToQueueItemIntentType().initialize();
    EXPECT_EQ(skipToQueueItemIntentFrom(intent), OrvelSkipToQueueItemIntent{0});
    platform::performIntent(intent);
    auto requests = queue();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].argument, 0);
}

TEST_F(QueueOpenIntentPerform, OpenAppWritesAHeartbeatAndAsksForAllTimelines) {
    testing::PrivateSessionBus bus;
    // The test takes the widget extension's bus name itself, so calls meant for the widget arrive
    // at this connection. The recorder is in place before the intent runs and cannot miss one.
    auto widgetHost = bus.ownName(platform::extensionBundleIdentifier);
    ASSERT_TRUE(widgetHost);
    testing::MethodCallRecorder calls(widgetHost->connection());
    // Checked first so that the true result further down can only come from the heartbeat. Nobody
    // owns the host's name on this private bus.
    ASSERT_FALSE(isHostApplicationActive());

    platform::performIntentAsTask(toIntent(OrvelOpenAppIntent{}));

    auto now = platform::Date::fromSecondsSince1970(nowSeconds);
    EXPECT_EQ(suite().dateForKey(heartbeatDefaultsKey), now);
    // The heartbeat is stored twice, as a date in the defaults and as text in a container file,
    // and both must carry the same moment.
    EXPECT_EQ(platform::readWholeFile(home.containerFolder() / std::string(heartbeatFileName)),
              platform::bytesFromText(formatHeartbeatText(nowSeconds)));
    EXPECT_TRUE(isHostApplicationActive()) << "the host counts as active while the heartbeat is fresh";
    auto call = calls.waitForCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->member, "ReloadAllTimelines");
    EXPECT_EQ(call->path, "/app/orvel/Orvel/widgets");
    EXPECT_TRUE(queue().empty());
}

TEST_F(QueueOpenIntentPerform, OpenAppLaunchesTheHostApplicationsEntryWhenOneIsInstalled) {
    testing::DesktopEntryStandIn host(std::string(platform::hostBundleIdentifier) + ".desktop");
    // Installed only to show, at the end, that none of these intents launches the player.
    testing::DesktopEntryStandIn player("spotify.desktop");
    platform::performIntentAsTask(toIntent(OrvelOpenAppIntent{}));
    EXPECT_TRUE(host.waitForLaunch());
    EXPECT_EQ(suite().dateForKey(heartbeatDefaultsKey), platform::Date::fromSecondsSince1970(nowSeconds));

    // The other intents open no application.
    for (const platform::Intent& intent : {toIntent(OrvelNoOpIntent{}), toIntent(OrvelSkipToQueueItemIntent{1})}) {
        // Clears the mark left by the launch above, without which wasLaunched would still report
        // that one.
        std::filesystem::remove(host.folder() / "launched");
        platform::performIntentAsTask(intent);
        // A launch that must not happen cannot be waited for, so a wrong one gets a short time to
        // show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(host.wasLaunched()) << intent.type->name;
    }
    EXPECT_FALSE(player.wasLaunched());
}

TEST_F(QueueOpenIntentPerform, OpenPlayerHandsTheSchemeURLToTheDesktopFromTheMainThread) {
    testing::UrlHandlerStandIn handler;
    platform::performIntentAsTask(toIntent(OrvelOpenPlayerIntent{}));
    EXPECT_EQ(handler.waitForOpenedURL(), "spotify:");
    EXPECT_TRUE(queue().empty());
    EXPECT_FALSE(fileCopy());
}

TEST_F(QueueOpenIntentPerform, OpenPlayerWaitsForTheMainThread) {
    testing::UrlHandlerStandIn handler;
    // Written by the task thread and read by the main thread, hence atomic.
    std::atomic<bool> performed = false;
    std::thread task([&] {
        perform(OrvelOpenPlayerIntent{});
        performed = true;
        // The flag is set only after the main thread has done its part, so the waiting loop has to
        // be woken to look at its condition again.
        platform::wakeMainThreadQueue();
    });
    // Until the main thread runs its queue, the URL is not opened and perform has not returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(performed);
    EXPECT_FALSE(handler.wasRun());
    // This thread is the main thread. Running its queue opens the URL, which lets perform return
    // on the other thread and ends the wait.
    platform::runMainThreadQueueUntil([&] { return performed.load(); });
    task.join();
    EXPECT_EQ(handler.waitForOpenedURL(), "spotify:");
}

// Commands, snapshot and heartbeat all live in these two places, so finding both empty rules out
// every one of them.
TEST_F(QueueOpenIntentPerform, NoOpChangesNothingStored) {
    platform::performIntentAsTask(toIntent(OrvelNoOpIntent{}));
    EXPECT_TRUE(suite().allValues().empty());
    EXPECT_TRUE(std::filesystem::is_empty(home.containerFolder()));
}

}  // namespace
}  // namespace orvel
