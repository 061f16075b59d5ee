/*
 * Runs the demo host as a real process on a private session bus and checks it from the widget's
 * side. The test owns the widget's bus name and records the calls sent there, sends commands
 * through the shared queue, and watches the results in shared storage. The host works on its own
 * time, so its effects are awaited with a time limit. A second test covers the refusals: wrong
 * arguments, no bus, and a bus name already taken.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "app/support/desktop_session.h"
#include "platform/bus/running_applications.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"
#include "support/child_process.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"
#include "support/temporary_directory.h"
#include "support/xdg_home.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

std::size_t reloadCalls(const MethodCallRecorder& recorder) {
    std::size_t count = 0;
    // Adds 1 for a matching call and 0 for another, so unrelated calls do not count.
    for (const RecordedMethodCall& call : recorder.calls()) count += call.member == "ReloadAllTimelines";
    return count;
}

TEST(DemoHost, PlaysTheHostApplicationsPartThroughSharedStorage) {
    TemporaryXdgHome home;  // no container: the host creates it
    PrivateSessionBus bus;
    // Owned before the host starts, so that its first reload request finds a receiver.
    auto widget = bus.ownName(platform::extensionBundleIdentifier);
    ASSERT_TRUE(widget);
    MethodCallRecorder recorder(widget->connection());
    TemporaryDirectory logs;
    BackgroundProcess host(ORVEL_HOST_EXECUTABLE, {"demo"}, logs.path() / "host.log");

    ASSERT_TRUE(waitUntil([] { return platform::isApplicationRunning(platform::hostBundleIdentifier); }, 10s));
    // Owning the name does not mean the first snapshot is written, so each is awaited separately.
    ASSERT_TRUE(waitUntil([] { return loadPlaybackSnapshot().has_value(); }, 10s));
    EXPECT_TRUE(sharedContainerURL());
    EXPECT_TRUE(isHostApplicationActive());
    std::optional<Date> heartbeat = readHostHeartbeat();
    ASSERT_TRUE(heartbeat);
    // The absolute value also rejects a heartbeat that lies 10 seconds or more in the future.
    EXPECT_LT(std::abs(platform::now().secondsSince(*heartbeat)), 10);

    // Kept as a copy, because the skip below is compared with the queue as it was before the host
    // rewrote it.
    PlaybackSnapshot first = *loadPlaybackSnapshot();
    EXPECT_EQ(first.state, PlaybackSnapshot::State::playing);
    ASSERT_TRUE(first.artworkData);
    ASSERT_GT(first.artworkData->size(), 1000u);
    // A JPEG file starts with the bytes FF D8.
    EXPECT_EQ((*first.artworkData)[0], 0xFF) << "a JPEG";
    EXPECT_EQ((*first.artworkData)[1], 0xD8);
    ASSERT_EQ(first.upNext.size(), 6u);
    EXPECT_TRUE(first.upNext[0].thumbnailData);
    ASSERT_TRUE(first.device);
    EXPECT_TRUE(waitUntil([&] { return reloadCalls(recorder) >= 1; }, 5s)) << "the first snapshot asks for a reload";

    // A command is carried out, the list emptied, the new snapshot written and the widget told.
    std::size_t reloadsBefore = reloadCalls(recorder);
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::togglePlayback);
    EXPECT_TRUE(waitUntil([] { return loadPlaybackSnapshot()->state == PlaybackSnapshot::State::paused; }, 10s));
    // Read without waiting, so the host must empty the list before it writes the paused snapshot.
    EXPECT_TRUE(loadPendingCommands(sharedDefaults()).empty());
    // Compared with the count taken before the command, so the reload for the first snapshot
    // cannot satisfy it.
    EXPECT_TRUE(waitUntil([&] { return reloadCalls(recorder) > reloadsBefore; }, 10s));

    // A skip lands on the item the snapshot showed at that position.
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::skipToQueueItem, 2);
    // Positions start at 0, so 2 means the third of the six items.
    EXPECT_TRUE(waitUntil([&] { return loadPlaybackSnapshot()->title == first.upNext[2].title; }, 10s));
    // Playback was paused by the earlier command, so this shows that a skip also resumes it.
    EXPECT_EQ(loadPlaybackSnapshot()->state, PlaybackSnapshot::State::playing);

    host.signal(SIGTERM);
    // SIGTERM must lead to an orderly exit with status 0, not a death by signal, and the bus name
    // must be free afterwards.
    EXPECT_EQ(host.waitForExit(5s), 0);
    EXPECT_FALSE(platform::isApplicationRunning(platform::hostBundleIdentifier));
}

TEST(DemoHost, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> arguments;
        bool withBus;
        int expectedStatus;
        std::string expectedMessage;
    };
    const Case cases[] = {
        {{}, true, 2, "usage: orvel-host"},
        {{"play"}, true, 2, "unknown command \"play\""},
        {{"demo", "--fast"}, true, 2, "unexpected argument \"--fast\""},
        {{"demo"}, false, 1, "no D-Bus session bus"},
    };
    TemporaryXdgHome home;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.expectedMessage);
        // Made anew for each case that wants a bus and gone when the case ends; the last case
        // leaves it empty.
        std::optional<PrivateSessionBus> bus;
        if (item.withBus) bus.emplace();
        ChildProcessResult result = runChildProcess(ORVEL_HOST_EXECUTABLE, item.arguments);
        EXPECT_EQ(result.exitStatus, item.expectedStatus);
        EXPECT_NE(result.standardError.find(item.expectedMessage), std::string::npos) << result.standardError;
    }

    // A second host cannot take the name from the first.
    PrivateSessionBus bus;
    // The test itself takes the host's name, so no first host has to run and write a snapshot.
    auto other = bus.ownName(platform::hostBundleIdentifier);
    ChildProcessResult second = runChildProcess(ORVEL_HOST_EXECUTABLE, {"demo"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.standardError.find("cannot own the bus name"), std::string::npos) << second.standardError;
    // The refused runs above used the same home, so this shows that they wrote no snapshot either.
    EXPECT_FALSE(loadPlaybackSnapshot()) << "the second host wrote nothing";
}

}  // namespace
}  // namespace orvel::testing
