/*
 * Drives the demo player through plain dates: a player is made at one moment, commands and elapsed
 * time change it, and its position and snapshot are then read for a chosen moment. Tests never
 * sleep or read a clock, since every moment is an offset from one fixed start. The player is a
 * value that the calls change in place, so the steps inside a test build on each other and their
 * order matters.
 */
#include <gtest/gtest.h>

#include "app/host_demo/demo_player.h"
#include "platform/system/raw_value.h"

namespace orvel::app {
namespace {

using Command = OrvelWidgetPlaybackCommand;
using State = PlaybackSnapshot::State;

constexpr Date start = Date::fromSecondsSince1970(1'800'000'000);

// The request's own date stays at start even when a command is applied later, so the moment that
// counts is the date handed to applyDemoCommand.
OrvelWidgetCommandRequest request(Command command, std::optional<std::int64_t> argument = std::nullopt) {
    return {"00000000-0000-4000-8000-000000000000", command, start, argument};
}

TEST(DemoPlayer, PositionAdvancesWithTimeOnlyWhilePlaying) {
    DemoPlayer player = startDemoPlayer(start);
    // A new player is already playing at 42 s, so ten seconds later it stands at 42'000 + 10'000.
    EXPECT_EQ(demoPosition(player, start.addingSeconds(10)), 52'000);

    ASSERT_TRUE(applyDemoCommand(player, request(Command::togglePlayback), start.addingSeconds(10)));
    EXPECT_EQ(player.state, State::paused);
    EXPECT_EQ(demoPosition(player, start.addingSeconds(100)), 52'000);

    ASSERT_TRUE(applyDemoCommand(player, request(Command::togglePlayback), start.addingSeconds(100)));
    // Time counts from the resume at 100 s, not from start: 52'000 plus one second.
    EXPECT_EQ(demoPosition(player, start.addingSeconds(101)), 53'000);
    // A clock that went back adds nothing.
    EXPECT_EQ(demoPosition(player, start), 52'000);
}

TEST(DemoPlayer, TracksEndAndMoveOnCarryingTheTimeOver) {
    DemoPlayer player = startDemoPlayer(start);
    // Playing time left in the first track, as the player starts 42 s into it.
    std::int64_t left = demoPlaylist[0].durationMs - 42'000;
    // One millisecond before the end nothing changes, and false reports that.
    EXPECT_FALSE(advanceDemoPlayer(player, start.addingSeconds((left - 1) / 1000.0)));
    ASSERT_TRUE(advanceDemoPlayer(player, start.addingSeconds((left + 2'000) / 1000.0)));
    EXPECT_EQ(player.trackIndex, 1u);
    EXPECT_EQ(demoPosition(player, start.addingSeconds((left + 2'000) / 1000.0)), 2'000);

    // A long absence passes several whole tracks and wraps round the playlist.
    DemoPlayer away = startDemoPlayer(start);
    // A whole playlist of elapsed time must lead back to the same track at the same 42 s, which
    // holds only if each track's length is counted once.
    std::int64_t wholePlaylist = 0;
    for (const DemoTrack& track : demoPlaylist) wholePlaylist += track.durationMs;
    ASSERT_TRUE(advanceDemoPlayer(away, start.addingSeconds(wholePlaylist / 1000.0)));
    EXPECT_EQ(away.trackIndex, 0u);
    EXPECT_EQ(demoPosition(away, start.addingSeconds(wholePlaylist / 1000.0)), 42'000);

    DemoPlayer paused = startDemoPlayer(start);
    applyDemoCommand(paused, request(Command::togglePlayback), start);
    EXPECT_FALSE(advanceDemoPlayer(paused, start.addingSeconds(10'000)));
}

TEST(DemoPlayer, SkipsBetweenTracks) {
    struct Case {
        const char* name;
        Command command;
        std::optional<std::int64_t> argument;
        // Added straight to the stored position, not passed as elapsed time.
        double secondsIn;  // after start (position 42 s + this)
        std::size_t expectedTrack;
        std::int64_t expectedPosition;
        bool changed;
    };
    // From track 0, Up Next position n leads to track n + 1, so 5 gives track 6. A refused skip
    // must leave both the track and the 42'000 untouched.
    const Case cases[] = {
        {"next", Command::next, {}, 0, 1, 0, true},
        {"previous late in a track restarts it", Command::previous, {}, 0, 0, 0, true},
        {"previous early in a track goes back one, wrapping", Command::previous, {}, -40, demoPlaylist.size() - 1, 0, true},
        {"skip to the first Up Next item", Command::skipToQueueItem, 0, 0, 1, 0, true},
        {"skip to the last Up Next item", Command::skipToQueueItem, 5, 0, 6, 0, true},
        {"skip beyond Up Next", Command::skipToQueueItem, 6, 0, 0, 42'000, false},
        {"skip to a negative position", Command::skipToQueueItem, -1, 0, 0, 42'000, false},
        {"skip without a position", Command::skipToQueueItem, {}, 0, 0, 42'000, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DemoPlayer player = startDemoPlayer(start);
        // Paused, so that the position does not move while the case is checked.
        applyDemoCommand(player, request(Command::togglePlayback), start);
        // For -40 this gives 42'000 - 40'000 = 2'000, early enough for previous to change track,
        // while at 42'000 it restarts the track.
        player.positionMs += static_cast<std::int64_t>(item.secondsIn * 1000);
        EXPECT_EQ(applyDemoCommand(player, request(item.command, item.argument), start), item.changed);
        EXPECT_EQ(player.trackIndex, item.expectedTrack);
        EXPECT_EQ(demoPosition(player, start), item.expectedPosition);
    }
}

TEST(DemoPlayer, UpNextListsTheFollowingTracksAndSkippingPicksTheOneShown) {
    DemoPlayer player = startDemoPlayer(start);
    // Away from track 0, a skip that counted from the start of the playlist would land on another
    // title than the one shown.
    player.trackIndex = 5;
    PlaybackSnapshot shown = demoSnapshot(player, {}, start);
    ASSERT_EQ(shown.upNext.size(), demoUpNextLength);
    ASSERT_TRUE(applyDemoCommand(player, request(Command::skipToQueueItem, 3), start));
    EXPECT_EQ(std::string(demoPlaylist[player.trackIndex].title), shown.upNext[3].title);
}

TEST(DemoPlayer, VolumeMuteAndDevices) {
    DemoPlayer player = startDemoPlayer(start);
    ASSERT_TRUE(demoDevices[0].supportsVolume);
    ASSERT_TRUE(applyDemoCommand(player, request(Command::volumeUp), start));
    EXPECT_EQ(demoSnapshot(player, {}, start).device->volumePercent, 70);
    ASSERT_TRUE(applyDemoCommand(player, request(Command::mute), start));
    // Mute shows 0 but the 70 is kept aside, as the second mute below proves.
    EXPECT_EQ(demoSnapshot(player, {}, start).device->volumePercent, 0);
    ASSERT_TRUE(applyDemoCommand(player, request(Command::mute), start));
    EXPECT_EQ(demoSnapshot(player, {}, start).device->volumePercent, 70) << "unmute restores the volume";

    // Results are ignored here, because a step taken once the volume is at 0 returns false.
    for (int step = 0; step < 12; ++step) applyDemoCommand(player, request(Command::volumeDown), start);
    EXPECT_EQ(demoSnapshot(player, {}, start).device->volumePercent, 0);
    EXPECT_FALSE(applyDemoCommand(player, request(Command::volumeDown), start)) << "already at 0";
    EXPECT_FALSE(applyDemoCommand(player, request(Command::mute), start)) << "nothing to mute";

    // Devices cycle; the one without volume control ignores volume commands.
    ASSERT_TRUE(applyDemoCommand(player, request(Command::nextDevice), start));
    ASSERT_TRUE(applyDemoCommand(player, request(Command::nextDevice), start));
    PlaybackSnapshot tv = demoSnapshot(player, {}, start);
    ASSERT_TRUE(tv.device);
    EXPECT_FALSE(tv.device->supportsVolume);
    // No volume at all, which differs from the 0 of a muted device.
    EXPECT_FALSE(tv.device->volumePercent);
    EXPECT_FALSE(applyDemoCommand(player, request(Command::volumeUp), start));
    EXPECT_FALSE(applyDemoCommand(player, request(Command::mute), start));
    ASSERT_TRUE(applyDemoCommand(player, request(Command::nextDevice), start));
    EXPECT_EQ(demoSnapshot(player, {}, start).device->id, "demo-living-room");
    EXPECT_EQ(demoSnapshot(player, {}, start).device->volumePercent, 0) << "each device keeps its own volume";
}

TEST(DemoPlayer, SaveToggleBelongsToTheTrack) {
    DemoPlayer player = startDemoPlayer(start);
    // Read instead of assumed, so the test holds whichever way the first track starts out.
    bool before = *demoSnapshot(player, {}, start).isSaved;
    ASSERT_TRUE(applyDemoCommand(player, request(Command::toggleSaved), start));
    EXPECT_EQ(*demoSnapshot(player, {}, start).isSaved, !before);
    // Next leaves track 1 at position 0, so previous goes back to track 0 and does not merely
    // restart track 1.
    applyDemoCommand(player, request(Command::next), start);
    applyDemoCommand(player, request(Command::previous), start);
    EXPECT_EQ(*demoSnapshot(player, {}, start).isSaved, !before);
}

TEST(DemoPlayer, SnapshotRoundTripsThroughItsJSON) {
    DemoPlayer player = startDemoPlayer(start);
    DemoArtworks artworks;
    // These bytes are no pictures; encoding and decoding only have to carry them through
    // unchanged.
    artworks.covers.assign(demoPlaylist.size(), Bytes{1, 2, 3});
    artworks.thumbnails.assign(demoPlaylist.size(), Bytes{4, 5});
    PlaybackSnapshot snapshot = demoSnapshot(player, artworks, start.addingSeconds(1));
    EXPECT_EQ(snapshot.progressMs, 43'000);
    EXPECT_EQ(snapshot.updatedAt, start.addingSeconds(1));
    std::optional<Bytes> json = encodePlaybackSnapshot(snapshot);
    ASSERT_TRUE(json);
    EXPECT_EQ(decodePlaybackSnapshot(*json), snapshot);
}

}  // namespace
}  // namespace orvel::app
