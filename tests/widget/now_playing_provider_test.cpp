/*
 * Checks how stored playback, settings and signs of a running host become widget entries, and how
 * soon the next reload is asked for. Most tests run in a temporary home under a clock that counts
 * its own readings, so a date tells which reading produced it. They put state in through the
 * store, the defaults suite, a heartbeat or a private session bus, then build an entry and compare
 * it. The fallback snapshot and the placeholder are shared by the whole process, so tests compare
 * them with themselves and not with a fixed time.
 */
#include "widget/now_playing_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "support/log_recorder.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

using platform::WidgetFamily;

constexpr double startSeconds = 1'760'000'000.0;

// A temporary home and a clock that moves on by a millisecond at every reading, so that each
// reading can be told apart.
class Provider : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    // Declared before the clock, whose lambda uses it through this: members are initialised in
    // declaration order and destroyed in reverse, so the counter outlives the override.
    int readings = 0;
    // The first reading gives startSeconds, the second startSeconds + 0.001.
    platform::ScopedClockOverride clock{[this] { return Date::fromSecondsSince1970(startSeconds + 0.001 * readings++); }};
    const OrvelNowPlayingProvider provider{};

    static platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }
    // The counter already stands at the next reading, hence the minus one: after three readings it
    // is 3 and the last one returned startSeconds + 0.002. Takes no reading itself and needs at
    // least one before it.
    Date lastReading() const { return Date::fromSecondsSince1970(startSeconds + 0.001 * (readings - 1)); }
};

// Picks out one category, so records that other parts write during a build do not disturb the
// count.
std::vector<platform::LogRecord> hostActivityRecords(const testing::LogRecorder& log) {
    std::vector<platform::LogRecord> records;
    for (const platform::LogRecord& record : log.records()) {
        if (record.category == "host-activity") records.push_back(record);
    }
    return records;
}

// Every field set, values a layout would consider odd (they must pass unchanged).
PlaybackSnapshot fullSnapshot() {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = Date::fromSecondsSinceReferenceDate(-86'400.0 * 365);  // far in the past
    snapshot.state = PlaybackSnapshot::State::paused;
    snapshot.title = "  Title with spaces  ";
    snapshot.artist = "Artist";
    snapshot.album = "";
    snapshot.playlistName = "Playlist";
    snapshot.artworkURL = "https://example.com/a.jpg";
    snapshot.artworkCacheKey = "key";
    snapshot.artworkData = Bytes{0xFF, 0xD8, 0x00, 0x01};
    snapshot.progressMs = 500'000;
    snapshot.durationMs = 200'000;  // shorter than the position: not clamped here
    snapshot.itemURI = "spotify:track:x";
    snapshot.isSaved = false;
    snapshot.device = PlaybackSnapshot::Device{"orvel.local", "Desk", "Computer", false, std::nullopt};
    // The ids are out of order, so a provider that sorted the queue would fail the comparison.
    for (const char* id : {"q3", "q1", "q2"}) {
        snapshot.upNext.push_back({id, std::string("Title ") + id, "Sub", std::nullopt, std::nullopt, Bytes{1, 2}});
    }
    snapshot.shuffle = true;
    snapshot.repeatMode = PlaybackSnapshot::RepeatMode::track;
    return snapshot;
}

TEST_F(Provider, EmptyStorageGivesTheFallbackEntryInactiveWithAFiveSecondReload) {
    testing::LogRecorder log;
    const platform::Timeline<OrvelNowPlayingEntry> timeline = provider.getTimeline(WidgetFamily::systemMedium);
    // Must directly follow getTimeline: any later clock reading would move it on, and it would no
    // longer be the one the reload date was computed from.
    const Date reloadReading = lastReading();
    ASSERT_EQ(timeline.entries.size(), 1u);
    const OrvelNowPlayingEntry& entry = timeline.entries[0];
    EXPECT_EQ(entry.title, "Orvel is ready");
    EXPECT_EQ(entry.artist, "Connect Spotify to begin");
    EXPECT_EQ(entry.album, "Artwork First");
    EXPECT_EQ(entry.state, PlaybackSnapshot::State::unavailable);
    EXPECT_EQ(entry.playbackUpdatedAt, fallbackSnapshot().updatedAt);
    EXPECT_TRUE(entry.upNext.empty());
    EXPECT_FALSE(entry.isHostActive);
    EXPECT_EQ(timeline.reloadAfter, reloadReading.addingSeconds(5.0)) << "now is read again after the build";
    // The entry's date comes from an earlier reading, at least a millisecond before. A provider
    // that reused it for the reload would give exactly 5 s here and fail.
    EXPECT_GT(timeline.reloadAfter, entry.date.addingSeconds(5.0));
    const std::vector<platform::LogRecord> liveness = hostActivityRecords(log);
    ASSERT_EQ(liveness.size(), 1u);
    // With no heartbeat stored, the age is logged as -1.
    EXPECT_EQ(liveness[0].message, "hostActive=false running=false heartbeatAgeSeconds=-1");
}

TEST_F(Provider, RunningHostGivesAnActiveEntryWithAFiveMinuteReload) {
    testing::PrivateSessionBus bus;
    // Owning this name on the bus is enough for the host to count as running; no heartbeat is
    // written here. The result is kept in a variable so that it is still held while the timeline
    // is built.
    auto host = bus.ownName(platform::hostBundleIdentifier);
    ASSERT_TRUE(host);
    const platform::Timeline<OrvelNowPlayingEntry> timeline = provider.getTimeline(WidgetFamily::systemSmall);
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_TRUE(timeline.entries[0].isHostActive);
    EXPECT_EQ(timeline.reloadAfter, lastReading().addingSeconds(300.0));
}

TEST_F(Provider, EntryCopiesTheStoredSnapshotAndSettingsUnchanged) {
    const PlaybackSnapshot snapshot = fullSnapshot();
    savePlaybackSnapshot(snapshot);
    // Both settings differ from the defaults, artworkFirst and openOrvel, so a provider that
    // ignored them would fail.
    ASSERT_TRUE(suite().setObject(appearanceDefaultsKey, std::string("neutralDark")));
    ASSERT_TRUE(suite().setObject(clickActionDefaultsKey, std::string("doNothing")));

    const OrvelNowPlayingEntry entry = provider.getSnapshot(WidgetFamily::systemLarge);
    OrvelNowPlayingEntry expected;
    // The date depends on the clock, so it is taken over from the result and checked on its own at
    // the end. All other fields must match the stored values.
    expected.date = entry.date;
    expected.title = snapshot.title;
    expected.artist = snapshot.artist;
    expected.album = snapshot.album;
    expected.playlistName = snapshot.playlistName;
    expected.artworkData = snapshot.artworkData;
    expected.state = snapshot.state;
    expected.playbackUpdatedAt = snapshot.updatedAt;
    expected.progressMs = snapshot.progressMs;
    expected.durationMs = snapshot.durationMs;
    expected.isSaved = snapshot.isSaved;
    expected.device = snapshot.device;
    expected.upNext = snapshot.upNext;
    expected.appearance = OrvelWidgetAppearance::neutralDark;
    expected.clickAction = OrvelWidgetClickAction::doNothing;
    // This test writes no heartbeat and owns no bus name, so the host counts as inactive.
    expected.isHostActive = false;
    EXPECT_EQ(entry, expected);
    EXPECT_GE(entry.date, Date::fromSecondsSince1970(startSeconds)) << "the build time, not the snapshot's";
}

TEST_F(Provider, EachBuildReadsStorageAfresh) {
    // Built while storage is still empty. A provider that kept this result would return the
    // fallback texts again in the second build.
    const OrvelNowPlayingEntry first = buildNowPlayingEntry();
    PlaybackSnapshot snapshot = fullSnapshot();
    snapshot.title = "Changed";
    savePlaybackSnapshot(snapshot);
    // A fresh heartbeat alone makes the host active, without a name on the bus.
    writeHostHeartbeat();
    const OrvelNowPlayingEntry second = buildNowPlayingEntry();
    EXPECT_EQ(first.title, "Orvel is ready");
    EXPECT_EQ(second.title, "Changed");
    EXPECT_FALSE(first.isHostActive);
    EXPECT_TRUE(second.isHostActive);
    EXPECT_LT(first.date, second.date);
}

TEST_F(Provider, FallbackSnapshotIsFixedForTheProcess) {
    const OrvelNowPlayingEntry first = buildNowPlayingEntry();
    readings += 1000;  // a second later
    const OrvelNowPlayingEntry second = buildNowPlayingEntry();
    // The fallback keeps the time at which it was first created, while each entry gets a new build
    // date. An earlier test in the same process may have created it already, so only the two
    // builds are compared with each other.
    EXPECT_EQ(first.playbackUpdatedAt, second.playbackUpdatedAt);
    EXPECT_NE(first.date, second.date);
    const PlaybackSnapshot& fallback = fallbackSnapshot();
    // The same address shows that the same object is returned and not an equal copy.
    EXPECT_EQ(&fallback, &fallbackSnapshot());
    EXPECT_FALSE(fallback.playlistName || fallback.artworkURL || fallback.artworkCacheKey || fallback.artworkData ||
                 fallback.progressMs || fallback.durationMs || fallback.itemURI || fallback.isSaved || fallback.device ||
                 fallback.shuffle || fallback.repeatMode);
}

// The placeholder is fixed, touches no storage and logs nothing, even when storage is unusable.
TEST_F(Provider, PlaceholderIsFixedAndTouchesNoStorage) {
    std::filesystem::create_directories(home.sharedDefaultsFile().parent_path());
    // A defaults file that is no database and a snapshot with other texts act as traps: reading
    // either should show up as a log record or as a changed entry.
    ASSERT_TRUE(platform::writeFileAtomically(home.sharedDefaultsFile(), platform::bytesFromText("not a database")));
    ASSERT_TRUE(platform::writeFileAtomically(home.containerFolder() / std::string(snapshotFileName),
                                              *encodePlaybackSnapshot(fullSnapshot())));
    // Starts after the files are prepared, so that only what the placeholder calls log is counted.
    testing::LogRecorder log;

    const OrvelNowPlayingEntry first = provider.placeholder(WidgetFamily::systemSmall);
    readings += 1000;
    // Another family and a clock one second further on must still give an equal entry.
    const OrvelNowPlayingEntry second = provider.placeholder(WidgetFamily::other);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.title, "Orvel is ready");
    EXPECT_EQ(first.artist, "Connect Spotify to begin");
    EXPECT_EQ(first.album, "Artwork First");
    EXPECT_EQ(first.state, PlaybackSnapshot::State::unavailable);
    EXPECT_NE(first.date, first.playbackUpdatedAt) << "two separate clock readings";
    EXPECT_FALSE(first.playlistName || first.artworkData || first.progressMs || first.durationMs || first.isSaved ||
                 first.device);
    EXPECT_TRUE(first.upNext.empty());
    EXPECT_EQ(first.appearance, OrvelWidgetAppearance::artworkFirst);
    EXPECT_EQ(first.clickAction, OrvelWidgetClickAction::openOrvel);
    // Differs from an entry built on empty storage, which is inactive: the placeholder shows the
    // widget as if the host were running.
    EXPECT_TRUE(first.isHostActive);
    EXPECT_TRUE(log.records().empty());
    // Asking for a placeholder must not leave a new defaults file behind for the extension either.
    EXPECT_FALSE(std::filesystem::exists(platform::DefaultsSuite::fileForSuite(platform::extensionBundleIdentifier)));
}

// A plain TEST without the fixture, so no clock override is active. The fixture's counter is an
// ordinary int and is not made for readings from several threads.
TEST(ProviderFixedValues, AreCreatedOnceWhenFirstUsedFromManyThreads) {
    // Sized in full beforehand, so each thread writes to a slot of its own and the vectors never
    // reallocate, and no lock is needed.
    std::vector<const OrvelNowPlayingEntry*> placeholders(8);
    std::vector<const PlaybackSnapshot*> fallbacks(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < placeholders.size(); ++index) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, index] {
            placeholders[index] = &placeholderEntry();
            fallbacks[index] = &fallbackSnapshot();
        });
    }
    // All threads must have finished before the slots are read, or the comparisons would race with
    // the writes.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t index = 1; index < placeholders.size(); ++index) {
        // Had two threads each created a value, their addresses would differ. Comparing every slot
        // with the first covers all pairs.
        EXPECT_EQ(placeholders[index], placeholders[0]);
        EXPECT_EQ(fallbacks[index], fallbacks[0]);
    }
    EXPECT_EQ(placeholders[0]->title, "Orvel is ready");
}

}  // namespace
}  // namespace orvel
