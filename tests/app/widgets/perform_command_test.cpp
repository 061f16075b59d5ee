#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/container/shared_container.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"
#include "support/child_process.h"
#include "support/desktop_entry_stand_in.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"
#include "support/storage_faults.h"
#include "support/url_handler_stand_in.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

testing::ChildProcessResult runWidgets(std::vector<std::string> arguments) {
    return testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, std::move(arguments));
}

// Reads the queue in the test's own process through a newly opened suite, so it sees what the
// child has stored and not a state from before.
std::vector<OrvelWidgetCommandRequest> storedQueue() {
    return loadPendingCommands(*platform::DefaultsSuite::open(platform::appGroupIdentifier));
}

TEST(IntentsCommand, PrintsTheMetadataOfEveryIntentAsJSON) {
    testing::TemporaryXdgHome home;
    auto result = runWidgets({"intents"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    auto json = nlohmann::json::parse(result.standardOutput);
    std::vector<std::string> names;
    for (const auto& type : json) names.push_back(type["name"]);
    // Comparing vectors fixes the order of the intents too, and the next check relies on it:
    // json[0] must be OrvelPlaybackIntent.
    EXPECT_EQ(names, (std::vector<std::string>{"OrvelPlaybackIntent", "OrvelSkipToQueueItemIntent", "OrvelOpenAppIntent",
                                               "OrvelOpenPlayerIntent", "OrvelNoOpIntent"}));
    EXPECT_EQ(json[0]["parameters"][0]["supportedValues"].size(), 8u);
}

TEST(PerformCommand, QueuesTheCommandOfEachPlaybackIntent) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    struct Case {
        std::vector<std::string> arguments;
        OrvelWidgetPlaybackCommand command;
        std::optional<std::int64_t> argument;
    };
    // The cases without a parameter pin the defaults: togglePlayback for the action and 0 for the
    // index. The lowest 64-bit value must come through unchanged, since parsing its digits first
    // and negating afterwards would overflow.
    const Case cases[] = {
        {{"perform", "OrvelPlaybackIntent", "action=toggleSaved"}, OrvelWidgetPlaybackCommand::toggleSaved, std::nullopt},
        {{"perform", "OrvelPlaybackIntent"}, OrvelWidgetPlaybackCommand::togglePlayback, std::nullopt},
        {{"perform", "OrvelPlaybackIntent", "action=volumeUp"}, OrvelWidgetPlaybackCommand::volumeUp, std::nullopt},
        {{"perform", "OrvelSkipToQueueItemIntent", "index=3"}, OrvelWidgetPlaybackCommand::skipToQueueItem, 3},
        {{"perform", "OrvelSkipToQueueItemIntent", "index=-9223372036854775808"},
         OrvelWidgetPlaybackCommand::skipToQueueItem, INT64_MIN},
        {{"perform", "OrvelSkipToQueueItemIntent"}, OrvelWidgetPlaybackCommand::skipToQueueItem, 0},
    };
    std::size_t expectedCount = 0;
    for (const auto& testCase : cases) {
        auto result = runWidgets(testCase.arguments);
        ASSERT_EQ(result.exitStatus, 0) << testCase.arguments[1] << ": " << result.standardError;
        EXPECT_EQ(result.standardOutput, "");
        auto queue = storedQueue();
        // All cases share one home, so the queue grows by one per case: 1 after the first, 2 after
        // the second. The newest request is at the back.
        ASSERT_EQ(queue.size(), ++expectedCount);
        EXPECT_EQ(queue.back().command, testCase.command) << testCase.arguments.back();
        // A command without an argument must store none at all; nullopt and 0 are different here.
        EXPECT_EQ(queue.back().argument, testCase.argument) << testCase.arguments.back();
    }
}

TEST(PerformCommand, OpenAppRecordsAHeartbeatAndReloadsTimelinesOnTheSessionBus) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    testing::PrivateSessionBus bus;
    // The test takes the widget's own bus name, so a reload call addressed to that name arrives
    // here.
    auto widgetHost = bus.ownName(platform::extensionBundleIdentifier);
    ASSERT_TRUE(widgetHost);
    // The recorder has to listen before the child starts, or a quick call could be missed.
    testing::MethodCallRecorder calls(widgetHost->connection());

    auto result = runWidgets({"perform", "OrvelOpenAppIntent"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(readHostHeartbeat());
    EXPECT_TRUE(std::filesystem::exists(home.containerFolder() / std::string(heartbeatFileName)));
    // The call comes from another process over the bus, so the test waits for it instead of
    // looking once.
    auto call = calls.waitForCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->member, "ReloadAllTimelines");
}

TEST(PerformCommand, OpenAppLaunchesTheHostApplicationBeforeTheProcessExits) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    testing::PrivateSessionBus bus;
    testing::DesktopEntryStandIn host(std::string(platform::hostBundleIdentifier) + ".desktop", "sleep 0.2");
    auto result = runWidgets({"perform", "OrvelOpenAppIntent"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Exit status 0 alone would not show a launch problem that was merely logged, so standard
    // error must be empty too.
    EXPECT_EQ(result.standardError, "");
    EXPECT_TRUE(host.waitForLaunch());
    EXPECT_TRUE(readHostHeartbeat());
}

TEST(PerformCommand, OpenPlayerOpensTheURLBeforeTheProcessExits) {
    // No container folder is asked for here: opening the player has to work without shared
    // storage.
    testing::TemporaryXdgHome home;
    testing::UrlHandlerStandIn handler;
    auto result = runWidgets({"perform", "OrvelOpenPlayerIntent"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(handler.waitForOpenedURL(), "spotify:");
}

TEST(PerformCommand, RefusesWhatDoesNotFitWithOneLineAndWritesNothing) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    testing::UrlHandlerStandIn handler;
    // Names and values are matched with case, skipToQueueItem is no action of the playback intent,
    // and an index must be a whole number without spaces that fits 64 bits. 9223372036854775808 is
    // one above the largest such value. A good index=3 does not save the call when index=x
    // follows.
    const std::vector<std::string> cases[] = {
        {"perform"},
        {"perform", "OrvelNowhereIntent"},
        {"perform", "orvelPlaybackIntent"},
        {"perform", "OrvelPlaybackIntent", "action=shuffle"},
        {"perform", "OrvelPlaybackIntent", "action=TogglePlayback"},
        {"perform", "OrvelPlaybackIntent", "action=skipToQueueItem"},
        {"perform", "OrvelPlaybackIntent", "action="},
        {"perform", "OrvelPlaybackIntent", "actions=next"},
        {"perform", "OrvelPlaybackIntent", "action"},
        {"perform", "OrvelPlaybackIntent", "=next"},
        {"perform", "OrvelPlaybackIntent", "action=next", "index=1"},
        {"perform", "OrvelSkipToQueueItemIntent", "index=3.5"},
        {"perform", "OrvelSkipToQueueItemIntent", "index=9223372036854775808"},
        {"perform", "OrvelSkipToQueueItemIntent", "index=three"},
        {"perform", "OrvelSkipToQueueItemIntent", "index= 3"},
        {"perform", "OrvelSkipToQueueItemIntent", "index=3", "index=x"},
        {"perform", "OrvelOpenAppIntent", "x=1"},
        {"perform", "OrvelOpenPlayerIntent", "url=https://example.org"},
        {"perform", "OrvelNoOpIntent", "extra"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& argument : arguments) shown += argument + " ";
        auto result = runWidgets(arguments);
        EXPECT_EQ(result.exitStatus, 2) << shown;
        EXPECT_EQ(result.standardOutput, "") << shown;
        ASSERT_FALSE(result.standardError.empty()) << shown;
        // The first newline must also be the last character, which proves exactly one finished
        // line. In a message of 20 characters it has to be at 19; without a newline, find gives
        // npos and the check fails.
        EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1) << shown << result.standardError;
    }
    // Checked once after the loop, since all cases ran on the same home and a write by one of them
    // would still be there.
    EXPECT_FALSE(std::filesystem::exists(home.sharedDefaultsFile())) << "something was queued or written";
    EXPECT_TRUE(std::filesystem::is_empty(home.containerFolder()));
    EXPECT_FALSE(handler.wasRun());
}

// A press the store could not take: exit 1 and one line that says why, never a silent 0.
void expectNotQueued(const testing::ChildProcessResult& result, const std::string& why) {
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    // Matches the start of the reason, so a caller may pass a shortened text, or an empty one to
    // accept whatever reason is given.
    EXPECT_NE(result.standardError.find("perform: the command was not queued: " + why), std::string::npos)
        << result.standardError;
}

// Builds a full request because runWidgets has no way to pass environment variables to the child.
testing::ChildProcessResult performNext(std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
    testing::ChildProcessRequest request;
    request.executable = ORVEL_WIDGETS_EXECUTABLE;
    request.arguments = {"perform", "OrvelPlaybackIntent", "action=next"};
    request.environment = std::move(environment);
    return testing::runChildProcess(request);
}

TEST(PerformCommand, ASuiteLockedPastTheBusyTimeoutIsReportedAndQueuesNothing) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    // This press creates the suite, so that there is a database to lock; it is also the one
    // request counted at the end.
    ASSERT_EQ(performNext().exitStatus, 0);
    {
        // The inner scope releases the lock before the queue is read below.
        testing::LockedDatabase lock(home.sharedDefaultsFile());
        ASSERT_TRUE(lock.locked());
        // A busy timeout of 200 ms keeps the wait for the lock short.
        expectNotQueued(performNext({{"ORVEL_DEFAULTS_BUSY_TIMEOUT_MS", "200"}}),
                        "the shared defaults suite is locked by another process");
    }
    EXPECT_EQ(storedQueue().size(), 1u);
}

TEST(PerformCommand, ASharedSuiteThatIsNoDefaultsDatabaseIsReportedThoughTheFallbackSuiteTookThePress) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    // An ofstream creates a file but not its folders, so these have to exist first.
    std::filesystem::create_directories(home.sharedDefaultsFile().parent_path());
    std::ofstream(home.sharedDefaultsFile()) << "a note someone left here, not a database";
    // The expected text stops inside the parenthesis because the message goes on with details that
    // this test leaves open.
    expectNotQueued(performNext(), "the shared defaults suite cannot be opened (it is not a defaults database");
    // The widget's own suite holds the request where the host never looks; it is not claimed as queued.
    auto fallback = platform::DefaultsSuite::open(platform::extensionBundleIdentifier);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(loadPendingCommands(*fallback).size(), 1u);
}

TEST(PerformCommand, AReadOnlyConfigurationFolderIsReported) {
    struct Case {
        std::string name;
        bool suiteExists;
    };
    // With no suite yet the child has to create the file, and with one stored it has to change it.
    // These are different ways to fail, so each gets its own new home.
    for (const Case& testCase : {Case{"before the first press", false}, Case{"with a suite stored", true}}) {
        testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
        if (testCase.suiteExists) {
            ASSERT_EQ(performNext().exitStatus, 0);
        }
        {
            // Lives in an inner scope so that the folder is given back before the queue is read
            // and the home is removed.
            testing::ReadOnlyFolder readOnly(home.configHome());
            // GTEST_SKIP returns from the whole test, so the other case is not tried either.
            if (!readOnly.readOnly()) GTEST_SKIP() << "cannot make a folder read-only here";
            auto result = performNext();
            EXPECT_EQ(result.exitStatus, 1) << testCase.name << ": " << result.standardError;
            EXPECT_NE(result.standardError.find("perform: the command was not queued: "), std::string::npos)
                << testCase.name << ": " << result.standardError;
        }
        // The count must be what it was before the refused press: 1 from the setup press, or 0
        // where there was none.
        EXPECT_EQ(loadPendingCommands(sharedDefaults()).size(), testCase.suiteExists ? 1u : 0u) << testCase.name;
    }
}

TEST(PerformCommand, OnAFullDiskEveryPressSaysWhetherItWasQueued) {
    testing::TemporaryXdgHome home(testing::TemporaryXdgHome::Container::create);
    testing::TinyFilesystem disk(home.configHome(), 256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system takes root";
    // The first press runs while there is still room, so the suite exists before the disk is
    // filled. It carries no index and cannot be mistaken for one of the presses below.
    ASSERT_EQ(performNext().exitStatus, 0);
    disk.fill();
    int queued = 0;
    int refused = 0;
    for (int index = 0; index < 23; ++index) {
        // The loop index is the argument of the press, which makes each request recognisable in
        // the queue.
        auto result = runWidgets({"perform", "OrvelSkipToQueueItemIntent", "index=" + std::to_string(index)});
        std::vector<OrvelWidgetCommandRequest> queue = loadPendingCommands(sharedDefaults());
        // Comparing an empty optional with a number gives false, so requests without an argument
        // never match.
        bool stored = std::any_of(queue.begin(), queue.end(), [&](const auto& request) { return request.argument == index; });
        // Either outcome is allowed for a single press, since it depends on the space left. What
        // must hold is that the exit status agrees with the queue.
        if (result.exitStatus == 0) {
            ++queued;
            EXPECT_TRUE(stored) << "press " << index << " was reported queued but is not";
            EXPECT_EQ(result.standardError, "") << index;
        } else {
            ++refused;
            expectNotQueued(result, "");
            EXPECT_FALSE(stored) << "press " << index << " was queued but reported lost";
        }
    }
    // If no press was refused, the disk was not full and the loop has shown nothing about
    // failures.
    EXPECT_GT(refused, 0) << "the disk never filled up";
    std::printf("%d presses queued, %d refused on a full disk\n", queued, refused);
}

}  // namespace
}  // namespace orvel
