/*
 * Runs the playback command list through both of its ends: requests go in with
 * enqueueWidgetCommand and come out through the host's takePendingCommands or
 * processPendingCommands. The two meet in one data value in the app group's defaults suite, so the
 * tests look at the stored text as well as at the decoded list. The fixture gives each test a
 * temporary home and a clock that stands still, and its helpers open the suite again on each call.
 * The last test goes the other way: the host writes the snapshot, heartbeat and settings, and the
 * loaders read them.
 */
#include "shared/command_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/container/shared_container.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "platform/system/uuid.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

using platform::DefaultsValue;
using Command = OrvelWidgetPlaybackCommand;

// The JSON counts seconds from the start of 2001, which is 978307200 seconds after 1970, so this
// moment is stored as 1760000000.5 - 978307200 = 781692800.5, the number the text checks look for.
constexpr double nowSeconds = 1'760'000'000.5;

// Requests as someone else stored them: `count` of them, told apart by their argument.
std::vector<OrvelWidgetCommandRequest> storedRequests(int count) {
    std::vector<OrvelWidgetCommandRequest> list;
    for (int index = 0; index < count; ++index) {
        // The argument is also the position in the list, so the first argument left after trimming
        // tells how many old requests were dropped. The dates rise with it by one second each,
        // which keeps the oldest request first.
        list.push_back({platform::makeRandomUUIDString(), Command::skipToQueueItem,
                        Date::fromSecondsSince1970(1'700'000'000.0 + index), index});
    }
    return list;
}

class CommandQueue : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the home is in place before a
    // test body opens the suite and outlives the clock override.
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    platform::ScopedClockOverride clock{[] { return Date::fromSecondsSince1970(nowSeconds); }};

    static platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }
    static std::vector<OrvelWidgetCommandRequest> pending() { return loadPendingCommands(suite()); }
    // Gives the stored bytes undecoded, so a test can compare exact JSON or text that is no list
    // at all. A data value must already be stored under the key, because the result is
    // dereferenced.
    static std::string storedText() { return std::string(platform::asText(*suite().dataForKey(pendingCommandsDefaultsKey))); }
    static void store(const std::vector<OrvelWidgetCommandRequest>& list) {
        platform::DefaultsSuite target = suite();
        savePendingCommands(list, target);
    }
};

TEST_F(CommandQueue, FirstEnqueueStoresAOneElementArrayAsData) {
    enqueueWidgetCommand(Command::togglePlayback);
    const std::optional<DefaultsValue> stored = suite().objectForKey(pendingCommandsDefaultsKey);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(std::holds_alternative<Bytes>(*stored)) << "the list is a data value, not a string";

    const std::vector<OrvelWidgetCommandRequest> list = pending();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(platform::isUUIDString(list[0].id));
    // The hex letters of the id must be upper case; a single a to f in lower case would be found
    // here.
    EXPECT_EQ(list[0].id.find_first_of("abcdef"), std::string::npos) << list[0].id;
    EXPECT_EQ(list[0].command, Command::togglePlayback);
    EXPECT_EQ(list[0].createdAt, Date::fromSecondsSince1970(nowSeconds));
    EXPECT_EQ(list[0].argument, std::nullopt);
    // A request without an argument has no argument key at all; a null in its place would fail
    // this exact comparison.
    EXPECT_EQ(storedText(), R"([{"id":")" + list[0].id + R"(","command":"togglePlayback","createdAt":781692800.5}])");
}

TEST_F(CommandQueue, SkipToTheFirstItemCarriesArgumentZero) {
    enqueueWidgetCommand(Command::skipToQueueItem, 0);
    // Zero is a real argument and must not be taken for an absent one. The closing brace in the
    // searched text also pins argument as the last key.
    EXPECT_NE(storedText().find(R"("command":"skipToQueueItem","createdAt":781692800.5,"argument":0})"), std::string::npos)
        << storedText();
    EXPECT_EQ(pending().at(0).argument, 0);
}

TEST_F(CommandQueue, EnqueueKeepsTheTwentyNewestWithTheNewRequestLast) {
    struct Case {
        int stored;
        std::size_t expectedCount;
        int firstKeptArgument;  // of the stored requests; -1: none kept
    };
    // With 25 stored, the new request makes 26, so the six oldest go: arguments 6 to 24 stay, 19
    // in all, and the new request is the twentieth. With 19 stored the total is exactly 20 and
    // nothing goes.
    for (const Case& test : {Case{0, 1, -1}, Case{19, 20, 0}, Case{20, 20, 1}, Case{25, 20, 6}}) {
        SCOPED_TRACE("stored " + std::to_string(test.stored));
        const std::vector<OrvelWidgetCommandRequest> before = storedRequests(test.stored);
        store(before);
        enqueueWidgetCommand(Command::next);

        const std::vector<OrvelWidgetCommandRequest> after = pending();
        ASSERT_EQ(after.size(), test.expectedCount);
        EXPECT_EQ(after.back().command, Command::next);
        EXPECT_EQ(after.back().argument, std::nullopt);
        // With -1 no stored request is left to compare, and adding it to begin() would point
        // before the list.
        if (test.firstKeptArgument >= 0) {
            const std::vector<OrvelWidgetCommandRequest> kept(before.begin() + test.firstKeptArgument, before.end());
            EXPECT_EQ(std::vector<OrvelWidgetCommandRequest>(after.begin(), after.end() - 1), kept);
        }
    }
}

TEST_F(CommandQueue, UnreadableStoredListCountsAsEmptyAndIsReplaced) {
    // The cases fail at different stages: broken JSON, a bad field inside an element, the wrong
    // top-level type and the wrong kind of defaults value. None of them may block the queue, since
    // the next enqueue starts a new list.
    const std::vector<std::pair<std::string, DefaultsValue>> cases{
        {"not JSON", DefaultsValue(platform::bytesFromText("[{"))},
        {"unknown command",
         DefaultsValue(platform::bytesFromText(
             R"([{"id":"6F9619FF-8B86-4011-B42D-00CF4FC964FF","command":"play","createdAt":1}])"))},
        {"id no UUID", DefaultsValue(platform::bytesFromText(R"([{"id":"x","command":"next","createdAt":1}])"))},
        {"an object, not an array", DefaultsValue(platform::bytesFromText("{}"))},
        {"a string value", DefaultsValue(std::string("[]"))},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Overwrites what the enqueue of the previous case left, so each case starts from its own
        // bad value.
        ASSERT_TRUE(suite().setObject(pendingCommandsDefaultsKey, value));
        EXPECT_TRUE(pending().empty());
        enqueueWidgetCommand(Command::mute);
        const std::vector<OrvelWidgetCommandRequest> list = pending();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].command, Command::mute);
    }
}

TEST_F(CommandQueue, RepeatedPressesQueueDistinctRequests) {
    // The clock stands still, so the three requests share their time as well as their command, and
    // the id alone tells them apart.
    for (int press = 0; press < 3; ++press) enqueueWidgetCommand(Command::volumeUp);
    const std::vector<OrvelWidgetCommandRequest> list = pending();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(list[0].id, list[1].id);
    EXPECT_NE(list[1].id, list[2].id);
    EXPECT_NE(list[0].id, list[2].id);
}

TEST_F(CommandQueue, SavedListReadsBackEqual) {
    const std::vector<OrvelWidgetCommandRequest> list = storedRequests(3);
    store(list);
    EXPECT_EQ(pending(), list);
    // Saving an empty list stores an empty array instead of removing the key, so storedText()
    // still has a value to read.
    store({});
    EXPECT_EQ(storedText(), "[]");
}

// ---- The host's side ----

TEST_F(CommandQueue, HostTakesTheWholeListAndLeavesAnEmptyOne) {
    enqueueWidgetCommand(Command::previous);
    enqueueWidgetCommand(Command::skipToQueueItem, 4);
    // Read before the host takes the list, since taking empties it; the random ids rule out an
    // expected list written by hand.
    const std::vector<OrvelWidgetCommandRequest> expected = pending();

    EXPECT_EQ(host::takePendingCommands(), expected);
    EXPECT_EQ(storedText(), "[]");
    EXPECT_EQ(host::takePendingCommands(), std::vector<OrvelWidgetCommandRequest>{});
    enqueueWidgetCommand(Command::next);
    ASSERT_EQ(pending().size(), 1u) << "a drained list takes new requests";
}

TEST_F(CommandQueue, HostTakingFromNothingWritesNothing) {
    EXPECT_EQ(host::takePendingCommands(), std::vector<OrvelWidgetCommandRequest>{});
    // Has to come before the setObject below, which writes to the same suite. Up to here, the
    // absence of the file shows that the take stored nothing.
    EXPECT_FALSE(std::filesystem::exists(home.sharedDefaultsFile()));

    ASSERT_TRUE(suite().setObject(pendingCommandsDefaultsKey, platform::bytesFromText("garbage")));
    EXPECT_EQ(host::takePendingCommands(), std::vector<OrvelWidgetCommandRequest>{});
    EXPECT_EQ(storedText(), "garbage") << "an unreadable list is left for the widget to replace";
}

TEST_F(CommandQueue, HostCarryingOutPartOfTheListWritesBackTheRest) {
    const std::vector<OrvelWidgetCommandRequest> list = storedRequests(5);
    store(list);
    std::vector<OrvelWidgetCommandRequest> seen;
    // The callback returns how many requests it handled, counted from the front. Of arguments 0 to
    // 4 the first two go, and 2, 3 and 4 stay queued in order. The requests are copied out because
    // the comparison runs after the call has ended.
    const std::optional<std::size_t> handled = host::processPendingCommands([&](auto requests) {
        seen.assign(requests.begin(), requests.end());
        return std::size_t{2};
    });
    EXPECT_EQ(handled, 2u);
    EXPECT_EQ(seen, list);
    EXPECT_EQ(pending(), std::vector<OrvelWidgetCommandRequest>(list.begin() + 2, list.end()));

    // Claiming more than there is takes everything.
    EXPECT_EQ(host::processPendingCommands([](auto) { return std::size_t{99}; }), 3u);
    EXPECT_EQ(storedText(), "[]");
}

TEST_F(CommandQueue, HostWritesWhatTheWidgetReads) {
    // Removes the folder the fixture set up, so the check below shows that the write itself makes
    // it.
    std::filesystem::remove_all(home.containerFolder());
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = Date::fromSecondsSinceReferenceDate(0);
    snapshot.state = PlaybackSnapshot::State::playing;
    snapshot.title = "From the host";
    ASSERT_TRUE(host::writePlaybackSnapshot(snapshot));
    EXPECT_TRUE(std::filesystem::is_directory(home.containerFolder())) << "the host creates the container";
    EXPECT_EQ(platform::readWholeFile(home.containerFolder() / std::string(snapshotFileName)),
              suite().dataForKey(snapshotDefaultsKey));
    EXPECT_EQ(loadPlaybackSnapshot(), snapshot);

    // The heartbeat file holds seconds since 1970 as plain text, unlike the JSON dates, which
    // count from 2001. Its copy in the defaults is a date value, not text.
    ASSERT_TRUE(host::writeHeartbeat(Date::fromSecondsSince1970(1'700'000'000.5)));
    EXPECT_EQ(platform::readWholeFile(home.containerFolder() / std::string(heartbeatFileName)),
              platform::bytesFromText("1700000000.5"));
    EXPECT_EQ(suite().dateForKey(heartbeatDefaultsKey), Date::fromSecondsSince1970(1'700'000'000.5));

    ASSERT_TRUE(host::writeWidgetAppearance(OrvelWidgetAppearance::neutralDark));
    ASSERT_TRUE(host::writeWidgetClickAction(OrvelWidgetClickAction::openPlayer));
    EXPECT_EQ(loadWidgetAppearance(), OrvelWidgetAppearance::neutralDark);
    EXPECT_EQ(loadWidgetClickAction(), OrvelWidgetClickAction::openPlayer);
}

}  // namespace
}  // namespace orvel
