/*
 * Covers the playback intent from its action enum to the command it leaves in the shared queue.
 * Each press is performed against temporary storage, then the queue and both snapshot copies, the
 * container file and the defaults entry, are read back. Most actions must only queue, while the
 * save toggle first flips isSaved in the stored snapshot and queues whether or not that worked.
 * The clock of the fixture is fixed, so creation times can be compared exactly.
 */
#include "intents/playback_intent.h"

#include <gtest/gtest.h>

#include "intent_storage_fixture.h"
#include "intents/press_outcome.h"
#include "shared/playback_snapshot.h"

namespace orvel {
namespace {

using platform::rawValue;

// Ties together the four views of an action: its raw value, its display name, the widget command
// it maps to and its entry in the app enum.
TEST(OrvelPlaybackAction, RawValuesDisplayNamesAndCommandsFollowTheTable) {
    struct Row {
        OrvelPlaybackAction action;
        std::string_view raw;
        std::string_view display;
        OrvelWidgetPlaybackCommand command;
    };
    using A = OrvelPlaybackAction;
    using C = OrvelWidgetPlaybackCommand;
    // The rows stand in declaration order, because the loop uses one index for the rows, allCases
    // and the cases of the app enum. A new action needs its row at the matching place.
    const Row rows[] = {
        {A::previous, "previous", "Previous Track", C::previous},
        {A::togglePlayback, "togglePlayback", "Play or Pause", C::togglePlayback},
        {A::next, "next", "Next Track", C::next},
        {A::mute, "mute", "Mute", C::mute},
        {A::volumeDown, "volumeDown", "Volume Down", C::volumeDown},
        {A::volumeUp, "volumeUp", "Volume Up", C::volumeUp},
        {A::toggleSaved, "toggleSaved", "Add to or Remove from Library", C::toggleSaved},
        {A::nextDevice, "nextDevice", "Switch to the Next Device", C::nextDevice},
    };
    auto cases = platform::allCases<OrvelPlaybackAction>();
    // Fails when an action was added without a row here, and keeps the indexing below in range.
    ASSERT_EQ(cases.size(), std::size(rows));
    const auto& appEnum = playbackActionAppEnum();
    EXPECT_EQ(appEnum.typeDisplayName, "Playback Action");
    ASSERT_EQ(appEnum.cases.size(), std::size(rows));
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        EXPECT_EQ(cases[index], row.action) << "declaration order";
        EXPECT_EQ(rawValue(row.action), row.raw);
        // The way back from text: each raw value must lead to the action it came from.
        EXPECT_EQ(platform::fromRawValue<OrvelPlaybackAction>(row.raw), row.action);
        EXPECT_EQ(displayName(row.action), row.display);
        EXPECT_EQ(commandForAction(row.action), row.command);
        EXPECT_EQ(appEnum.cases[index], (platform::AppEnumCase{row.raw, row.display}));
    }
    // Near misses: empty text, a wrong capital, a widget command that is not a playback action,
    // and words split by a space. Matching is exact, so none of them gives an action.
    for (std::string_view other : {"", "TogglePlayback", "skipToQueueItem", "toggle saved"}) {
        EXPECT_FALSE(platform::fromRawValue<OrvelPlaybackAction>(other)) << other;
    }
}

// Adds nothing to the fixture and only gives these tests their own suite name. Each test gets a
// fresh home, so no queue carries over from one to the next.
class PlaybackIntentPerform : public IntentStorage {};

TEST_F(PlaybackIntentPerform, ActionsOtherThanTheSaveToggleOnlyQueueTheirCommand) {
    using A = OrvelPlaybackAction;
    // Every action but toggleSaved, which rewrites the snapshot and has its own tests below.
    for (auto action : {A::previous, A::togglePlayback, A::next, A::mute, A::volumeDown, A::volumeUp, A::nextDevice}) {
        SCOPED_TRACE(std::string(rawValue(action)));
        storeSnapshotText(hostSnapshotJSON);
        // All rounds share one home and requests pile up in the queue, so it is emptied for the
        // count of one below to hold in each round.
        ASSERT_TRUE(suite().removeObject(pendingCommandsDefaultsKey));

        EXPECT_EQ(perform(OrvelPlaybackIntent{action}), platform::IntentResult{});

        auto requests = queue();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, commandForAction(action));
        EXPECT_EQ(requests[0].argument, std::nullopt);
        // Exact equality works because the clock is overridden and the .25 fraction of nowSeconds
        // has an exact binary form.
        EXPECT_EQ(requests[0].createdAt, platform::Date::fromSecondsSince1970(nowSeconds));
        EXPECT_EQ(requests[0].id.size(), 36u);
        EXPECT_EQ(fileCopy(), platform::bytesFromText(hostSnapshotJSON)) << "the file copy was rewritten";
        EXPECT_EQ(defaultsCopy(), platform::bytesFromText(hostSnapshotJSON)) << "the defaults copy was rewritten";
    }
}

TEST_F(PlaybackIntentPerform, SaveToggleFlipsIsSavedInBothCopiesBeforeQueueing) {
    storeSnapshotText(hostSnapshotJSON);
    // Decoded from the constant rather than from storage, so the expectation does not depend on
    // what the press writes.
    auto before = decodePlaybackSnapshot(platform::bytesFromText(hostSnapshotJSON));
    ASSERT_TRUE(before);

    perform(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved});

    // The press stores the snapshot as the encoder writes it, not as a patched copy of the host's
    // text. The expected bytes are therefore made the same way: decode, change the one field from
    // true to false, encode.
    auto expected = *before;
    expected.isSaved = false;
    auto expectedBytes = encodePlaybackSnapshot(expected);
    ASSERT_TRUE(expectedBytes);
    EXPECT_EQ(fileCopy(), expectedBytes);
    // Both copies must hold the same bytes, so a reader gets the same answer from either.
    EXPECT_EQ(defaultsCopy(), expectedBytes);
    auto requests = queue();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, OrvelWidgetPlaybackCommand::toggleSaved);
    EXPECT_EQ(requests[0].argument, std::nullopt);

    // And back again: a second press flips it to true and queues a second request.
    perform(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved});
    // Compared with the encoded form of the first snapshot, not with the host's text, whose key
    // order and extra key are gone after the first rewrite.
    EXPECT_EQ(fileCopy(), encodePlaybackSnapshot(*before));
    EXPECT_EQ(queue().size(), 2u);
}

// Both copies stay as they were rather than disagree; the command still goes to the host, which
// flips the flag itself and writes the next snapshot.
TEST_F(PlaybackIntentPerform, SaveToggleWhoseContainerCopyCannotBeWrittenKeepsBothCopiesAndStillQueues) {
    // The snapshot is stored normally first, then a directory takes the place of its file. A file
    // cannot replace a directory, so the container write fails while the defaults stay writable.
    storeSnapshotText(hostSnapshotJSON);
    std::filesystem::remove(snapshotFile());
    std::filesystem::create_directory(snapshotFile());

    // Performs the intent through its platform form and hands back the write faults, which the
    // plain perform calls in the other tests do not look at.
    std::vector<SharedStoreWriteFault> faults =
        performIntentRecordingFaults(toIntent(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved}));

    // One fault, for the snapshot alone: writing the queue must not have failed as well.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].item, SharedStoreItem::playbackSnapshot);
    // A snapshot that could not be stored does not make the press count as unsent, since its
    // command reached the queue.
    EXPECT_FALSE(pressWasNotSent(faults));
    // Only the defaults copy can be compared, as the file's path is now a directory. It must not
    // have been flipped on its own.
    EXPECT_EQ(defaultsCopy(), platform::bytesFromText(hostSnapshotJSON));
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue()[0].command, OrvelWidgetPlaybackCommand::toggleSaved);
}

// With no flag to flip there is nothing to store: no snapshot is made up and no isSaved is added.
// The command is queued all the same.
TEST_F(PlaybackIntentPerform, SaveToggleWithoutASavedFlagOrSnapshotStoresNothingButStillQueues) {
    // No snapshot at all.
    perform(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved});
    EXPECT_FALSE(fileCopy());
    EXPECT_FALSE(defaultsCopy());
    EXPECT_EQ(queue().size(), 1u);

    // A snapshot without isSaved, and one whose isSaved is null: untouched.
    for (std::string_view json :
         {R"({"updatedAt":1,"state":"paused","title":"T","artist":"A","album":"B","upNext":[]})",
          R"({"updatedAt":1,"state":"paused","title":"T","artist":"A","album":"B","isSaved":null,"upNext":[]})"}) {
        // The queue is not cleared between rounds, so the count goes from one to three by the end
        // of the loop.
        storeSnapshotText(json);
        perform(OrvelPlaybackIntent{OrvelPlaybackAction::toggleSaved});
        EXPECT_EQ(fileCopy(), platform::bytesFromText(json));
        EXPECT_EQ(defaultsCopy(), platform::bytesFromText(json));
    }
    EXPECT_EQ(queue().size(), 3u);
}

// Takes the route of a caller that knows only the registered type: initialize without arguments,
// then performIntent. The default action must be togglePlayback and must survive that route.
TEST_F(PlaybackIntentPerform, TheArgumentFreeInitializerPlaysOrPausesThroughTheRegistry) {
    const auto& type = playbackIntentType();
    auto intent = type.initialize();
    EXPECT_EQ(playbackIntentFrom(intent), OrvelPlaybackIntent{OrvelPlaybackAction::togglePlayback});
    platform::performIntent(intent);
    auto requests = queue();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, OrvelWidgetPlaybackCommand::togglePlayback);
}

// Every action must come back unchanged after being turned into the generic intent and read out of
// its parameters.
TEST(PlaybackIntentValue, RoundTripsThroughThePlatformIntent) {
    for (auto action : platform::allCases<OrvelPlaybackAction>()) {
        EXPECT_EQ(playbackIntentFrom(toIntent(OrvelPlaybackIntent{action})), OrvelPlaybackIntent{action});
    }
    // The type is right but the action's text matches no raw value. The conversion gives nothing
    // instead of falling back to the default action.
    platform::Intent foreign = toIntent(OrvelPlaybackIntent{});
    foreign.parameters[0].value = std::string("shuffle");
    EXPECT_FALSE(playbackIntentFrom(foreign));
}

}  // namespace
}  // namespace orvel
