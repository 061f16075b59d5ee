/*
 * Makes writes to the shared store fail and checks which faults are recorded. The causes are a
 * locked or spoiled defaults suite, a blocked or full container and read-only folders. A
 * SharedStoreWriteRecorder collects the faults of calls made while it is the innermost one alive,
 * and pressWasNotSent tells from that list whether a press was lost. Order matters in the tests:
 * store the starting state, bring about the fault, create the recorder, then write.
 */
#include "shared/store_write_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/defaults/defaults_suite.h"
#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/system/build_identifiers.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"
#include "support/environment.h"
#include "support/storage_faults.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

// isSaved is true here so that flipped() has one field to change, which makes a wrongly stored
// snapshot differ from these bytes.
constexpr std::string_view originalSnapshot =
    R"({"updatedAt":10,"state":"paused","title":"Original","artist":"A","album":"B","isSaved":true,"upNext":[]})";

// The shared store in a temporary home with a container, and a busy timeout short enough that a
// held lock is a fault within the test's time.
class StoreWriteFaults : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    testing::ScopedEnvironment environment;

    // Runs before each test body, so the short timeout is set before a test opens the suite.
    void SetUp() override { environment.set("ORVEL_DEFAULTS_BUSY_TIMEOUT_MS", "100"); }

    static platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }
    std::filesystem::path snapshotFile() const { return home.containerFolder() / std::string(snapshotFileName); }
    // Call this before bringing about a fault, since both writes have to succeed. The two copies
    // get identical bytes.
    void storeOriginalSnapshot() const {
        ASSERT_TRUE(platform::writeFileAtomically(snapshotFile(), platform::bytesFromText(originalSnapshot)));
        ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, platform::bytesFromText(originalSnapshot)));
    }
    static PlaybackSnapshot flipped() {
        PlaybackSnapshot snapshot = *decodePlaybackSnapshot(platform::bytesFromText(originalSnapshot));
        snapshot.isSaved = false;
        return snapshot;
    }
};

TEST_F(StoreWriteFaults, AnEnqueueIntoASuiteLockedByAnotherProcessIsRecordedAndChangesNothing) {
    // Queued before the lock is taken, so the count of one at the end shows that the second
    // command was dropped and the first one kept.
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::next);
    testing::LockedDatabase lock(home.sharedDefaultsFile());
    ASSERT_TRUE(lock.locked());
    SharedStoreWriteRecorder recorder;
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::previous);
    EXPECT_EQ(recorder.faults(), (std::vector<SharedStoreWriteFault>{{SharedStoreItem::pendingCommands,
                                                                       SharedStoreWriteFailure::suiteLocked,
                                                                       home.sharedDefaultsFile().string()}}));
    EXPECT_TRUE(pressWasNotSent(recorder.faults()));
    // The lock is still held here: it stops the write but not this read.
    EXPECT_EQ(loadPendingCommands(suite()).size(), 1u);
}

// The fault here is where the command went: a press stored in the fallback suite still counts as
// not sent.
TEST_F(StoreWriteFaults, AnEnqueueThatFallsBackToTheWidgetsOwnSuiteIsRecordedAsNotSent) {
    std::filesystem::create_directories(home.sharedDefaultsFile().parent_path());
    std::ofstream(home.sharedDefaultsFile()) << "not a database";
    SharedStoreWriteRecorder recorder;
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::next);
    ASSERT_EQ(recorder.faults().size(), 1u);
    EXPECT_EQ(recorder.faults()[0].failure, SharedStoreWriteFailure::fallbackSuite);
    EXPECT_TRUE(pressWasNotSent(recorder.faults()));
}

TEST_F(StoreWriteFaults, ASuccessfulWriteRecordsNothingAndAFaultGoesToTheInnermostRecorderOnly) {
    SharedStoreWriteRecorder outer;
    enqueueWidgetCommand(OrvelWidgetPlaybackCommand::next);
    savePlaybackSnapshot(flipped());
    writeHostHeartbeat();
    EXPECT_TRUE(outer.faults().empty());
    testing::LockedDatabase lock(home.sharedDefaultsFile());
    ASSERT_TRUE(lock.locked());
    {
        // While this recorder lives it takes the fault, and its end does not hand the fault on to
        // the outer one.
        SharedStoreWriteRecorder inner;
        enqueueWidgetCommand(OrvelWidgetPlaybackCommand::next);
        EXPECT_EQ(inner.faults().size(), 1u);
    }
    EXPECT_TRUE(outer.faults().empty());
}

// A snapshot whose container copy cannot be written leaves both copies as they were, so that the
// two never disagree; the fault is recorded, yet it does not mean a press was lost.
TEST_F(StoreWriteFaults, ASnapshotTheContainerRefusesChangesNeitherCopy) {
    struct Case {
        const char* name;
        bool needsRoot;
    };
    for (const Case& testCase : {Case{"a folder where the file goes", false}, Case{"a full container", true}}) {
        SCOPED_TRACE(testCase.name);
        // The first case leaves a folder under the snapshot's name, so the container is rebuilt
        // for each case.
        std::filesystem::remove_all(home.containerFolder());
        home.createContainerFolder();
        std::optional<testing::TinyFilesystem> disk;
        SharedStoreWriteFailure expected = SharedStoreWriteFailure::storageError;
        if (testCase.needsRoot) {
            disk.emplace(home.containerFolder(), 64 * 1024);
            // Without the rights to mount, the full disk case is passed over and only the blocked
            // name is tested.
            if (!disk->mounted()) continue;
            expected = SharedStoreWriteFailure::storageFull;
        }
        // Has to come after the mount, which would hide files written earlier, and before the disk
        // is filled.
        storeOriginalSnapshot();
        if (disk) {
            disk->fill();
        } else {
            std::filesystem::remove(snapshotFile());
            // A file cannot take the place of a folder, so the container write fails with a
            // general storage error, not with a full disk.
            std::filesystem::create_directory(snapshotFile());
        }
        SharedStoreWriteRecorder recorder;
        savePlaybackSnapshot(flipped());
        ASSERT_EQ(recorder.faults().size(), 1u);
        EXPECT_EQ(recorder.faults()[0], (SharedStoreWriteFault{SharedStoreItem::playbackSnapshot, expected, snapshotFile().string()}));
        EXPECT_FALSE(pressWasNotSent(recorder.faults()));
        EXPECT_EQ(suite().dataForKey(snapshotDefaultsKey), platform::bytesFromText(originalSnapshot));
        // Only the full disk case still has a container file to compare; in the other one a folder
        // stands there.
        if (disk) {
            EXPECT_EQ(platform::readWholeFile(snapshotFile()), platform::bytesFromText(originalSnapshot));
        }
    }
}

TEST_F(StoreWriteFaults, AHeartbeatCountsAsRecordedWhenEitherHalfIsStored) {
    {
        testing::ReadOnlyFolder configuration(home.configHome());
        // Permissions may not bind the user running the tests, root for example; the test is then
        // skipped, as its premise does not hold.
        if (!configuration.readOnly()) GTEST_SKIP() << "cannot make a folder read-only here";
        SharedStoreWriteRecorder recorder;
        writeHostHeartbeat();
        EXPECT_TRUE(recorder.faults().empty()) << "the container file holds it";
        EXPECT_TRUE(std::filesystem::exists(home.containerFolder() / std::string(heartbeatFileName)));

        testing::ReadOnlyFolder container(home.containerFolder());
        ASSERT_TRUE(container.readOnly());
        writeHostHeartbeat();
        // The recorder has been alive since before the first heartbeat, which added nothing. Both
        // faults therefore belong to the second call, one for each half.
        ASSERT_EQ(recorder.faults().size(), 2u);
        EXPECT_EQ(recorder.faults()[0].item, SharedStoreItem::hostHeartbeat);
        EXPECT_EQ(recorder.faults()[0].failure, SharedStoreWriteFailure::notWritable);
        EXPECT_EQ(recorder.faults()[1].failure, SharedStoreWriteFailure::notWritable);
        // Unlike a lone snapshot fault, a heartbeat that was stored nowhere counts as a press not
        // sent.
        EXPECT_TRUE(pressWasNotSent(recorder.faults()));
    }
}

// The path is added in brackets only when there is one; an empty path leaves the sentence without
// them.
TEST(StoreWriteFaultText, SaysWhatWasNotStoredAndWhy) {
    EXPECT_EQ(describeSharedStoreWriteFault({SharedStoreItem::pendingCommands, SharedStoreWriteFailure::suiteLocked, "/s"}),
              "the command was not queued: the shared defaults suite is locked by another process (/s)");
    EXPECT_EQ(describeSharedStoreWriteFault({SharedStoreItem::playbackSnapshot, SharedStoreWriteFailure::storageFull, ""}),
              "the changed snapshot was not stored: the disk is full");
}

}  // namespace
}  // namespace orvel
