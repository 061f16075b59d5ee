/*
 * Checks how MPRIS data becomes a playback snapshot and how widget commands become actions on a
 * player, without a bus or a running player. GVariant texts and introspection XML stand in for
 * what a player would send and fill Track and Player values. Players then decides which one is
 * active, snapshotOf turns that one into what the widget shows, and planCommand turns a request
 * into an action that the tests inspect but don't carry out. Player state carries over between
 * calls, so the order of steps inside a test matters.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "app/host_mpris/mpris_command.h"
#include "app/host_mpris/mpris_player.h"
#include "app/host_mpris/mpris_snapshot.h"

namespace orvel::app::mpris {
namespace {

// Builds an a{sv} from GVariant text, e.g. "{'xesam:title': <'Song'>}"; floating refs sunk.
struct Variant {
    GVariant* value;
    // The type argument lets the texts leave out annotations and still become a{sv}. No error is
    // collected, so the text has to be valid: a failed parse gives null, which g_variant_ref_sink
    // doesn't accept.
    explicit Variant(const char* text, const char* type = "a{sv}")
        : value(g_variant_ref_sink(g_variant_parse(G_VARIANT_TYPE(type), text, nullptr, nullptr, nullptr))) {}
    ~Variant() { g_variant_unref(value); }
    // A copy would hold the same pointer without a reference of its own, and the second destructor
    // would release it once too often.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

TEST(MprisMetadata, ReadsTheFieldsTheSnapshotShows) {
    Variant metadata(
        "{'mpris:trackid': <objectpath '/org/mpv/Track/3'>, 'xesam:title': <'Song'>, "
        "'xesam:artist': <['Ann', 'Bo']>, 'xesam:album': <'Album'>, 'mpris:length': <int64 215000000>, "
        "'mpris:artUrl': <'file:///tmp/cover.jpg'>, 'xesam:url': <'file:///music/song.flac'>, 'xesam:genre': <['x']>}");
    // The length stays in microseconds here: 215000000 is 3 min 35 s. Only snapshotOf turns it
    // into milliseconds.
    Track track = trackFromMetadata(metadata.value);
    EXPECT_EQ(track.trackId, "/org/mpv/Track/3");
    EXPECT_EQ(track.title, "Song");
    EXPECT_EQ(track.artists, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(track.album, "Album");
    EXPECT_EQ(track.lengthMicroseconds, 215000000);
    EXPECT_EQ(track.artUrl, "file:///tmp/cover.jpg");
    EXPECT_EQ(joinedArtists(track), "Ann, Bo");
}

TEST(MprisMetadata, AValueOfTheWrongTypeCostsOnlyThatField) {
    struct Case {
        const char* metadata;
        Track expected;
    };
    // Each row compares the whole Track, so a bad value that disturbs a neighbouring field is
    // noticed too. Some odd shapes are still accepted: a single string becomes a list of one
    // artist, and an unsigned length counts like a signed one. A negative length is dropped.
    const Case cases[] = {
        {"{'xesam:title': <42>, 'xesam:album': <'Kept'>}", Track{.album = "Kept"}},
        {"{'xesam:artist': <'One Artist'>}", Track{.artists = {"One Artist"}}},
        {"{'xesam:artist': <[1, 2]>, 'mpris:length': <'long'>}", Track{}},
        {"{'mpris:length': <int64 -5>}", Track{}},
        {"{'mpris:length': <uint64 1000>}", Track{.lengthMicroseconds = 1000}},
        // Wrapped one level deeper than it should be.
        {"{'xesam:title': <<'Boxed'>>}", Track{.title = "Boxed"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.metadata);
        Variant metadata(item.metadata);
        EXPECT_EQ(trackFromMetadata(metadata.value), item.expected);
    }
    // Metadata that isn't a dictionary at all gives an empty Track.
    Variant notAMap("['a']", "as");
    EXPECT_EQ(trackFromMetadata(notAMap.value), Track{});
}

TEST(MprisMetadata, HugeAndBrokenTextsAreCutToValidUTF8) {
    std::string huge(3 * maximumTextBytes, 'a');
    // The two bytes of the character sit at the last index that fits and the first that doesn't.
    // Cutting at exactly maximumTextBytes would leave a lone lead byte, so the result has to be
    // one byte shorter.
    huge[maximumTextBytes - 1] = '\xC3';  // an "é" across the cut
    huge[maximumTextBytes] = '\xA9';
    std::string cut = boundedText(huge);
    EXPECT_EQ(cut.size(), maximumTextBytes - 1);
    EXPECT_TRUE(g_utf8_validate(cut.data(), static_cast<gssize>(cut.size()), nullptr));
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \xFE escape. Neither 0xFF nor 0xFE can occur in UTF-8. The test asks for valid text that
    // keeps the good start and leaves open what replaces the bad bytes.
    std::string broken = boundedText("ab\xFF\xFE" "cd");
    EXPECT_TRUE(g_utf8_validate(broken.data(), static_cast<gssize>(broken.size()), nullptr));
    EXPECT_EQ(broken.substr(0, 2), "ab");
}

TEST(MprisMetadata, TitleFallsBackToTheFileNameOfTheURL) {
    // The last path component is percent-decoded, so %20 becomes a space. The next case shows that
    // a query after the name is cut off.
    EXPECT_EQ(displayTitle(Track{.url = "file:///music/My%20Song.flac"}), "My Song.flac");
    EXPECT_EQ(displayTitle(Track{.url = "https://radio.example/live/stream.mp3?token=1"}), "stream.mp3");
    // An empty title counts like a missing one.
    EXPECT_EQ(displayTitle(Track{.title = "", .url = "file:///a/b.ogg"}), "b.ogg");
    EXPECT_EQ(displayTitle(Track{}), "");
}

TEST(MprisProperties, WrongTypesAndInvalidationClearTheField) {
    Player player;
    Variant good("{'PlaybackStatus': <'Playing'>, 'Volume': <0.5>, 'CanGoNext': <true>, 'LoopStatus': <'Track'>}");
    // The return value tells whether something changed. Applying the same dictionary a second time
    // therefore gives false.
    EXPECT_TRUE(applyPlayerProperties(player, playerInterface, good.value));
    EXPECT_EQ(player.playbackStatus, "Playing");
    EXPECT_EQ(player.volume, 0.5);
    EXPECT_FALSE(applyPlayerProperties(player, playerInterface, good.value)) << "nothing new";

    // A value of the wrong type clears its field and doesn't leave the old one standing, so the
    // widget can't go on showing 0.5 for a volume that is now unknown. Clearing counts as a
    // change.
    Variant bad("{'Volume': <'loud'>, 'CanGoNext': <'yes'>}");
    EXPECT_TRUE(applyPlayerProperties(player, playerInterface, bad.value));
    EXPECT_FALSE(player.volume);
    EXPECT_FALSE(player.canGoNext);
    EXPECT_EQ(player.playbackStatus, "Playing") << "other fields stay";

    // A null value stands for a property that was invalidated without a new value, and it clears
    // the field as well.
    EXPECT_TRUE(applyPlayerProperty(player, playerInterface, "PlaybackStatus", nullptr));
    EXPECT_FALSE(player.playbackStatus);

    // The leading boolean says whether the playlist that follows is valid. The structure then
    // holds its object path, name and icon.
    Variant playlist("(true, (objectpath '/p/1', 'Road Trip', ''))", "(b(oss))");
    EXPECT_TRUE(applyPlayerProperty(player, playlistsInterface, "ActivePlaylist", playlist.value));
    EXPECT_EQ(player.activePlaylistName, "Road Trip");
    // With false in front, the rest is only filler: the name 'Stale' must not be taken over, and
    // the earlier 'Road Trip' has to go.
    Variant noPlaylist("(false, (objectpath '/', 'Stale', ''))", "(b(oss))");
    applyPlayerProperty(player, playlistsInterface, "ActivePlaylist", noPlaylist.value);
    EXPECT_FALSE(player.activePlaylistName);
}

TEST(MprisProperties, IntrospectionTellsAWritableVolumeAndTheOptionalInterfaces) {
    Player player;
    // The value of Volume can't tell whether it may be set, so that comes from the access
    // attribute. The optional interfaces count as offered when the XML names them.
    applyIntrospection(player, R"(<node>
        <interface name="org.mpris.MediaPlayer2.Player"><property name="Volume" type="d" access="readwrite"/></interface>
        <interface name="org.mpris.MediaPlayer2.TrackList"/></node>)");
    EXPECT_TRUE(player.volumeWritable);
    EXPECT_TRUE(player.offersTrackList);
    EXPECT_FALSE(player.offersPlaylists);

    Player readOnly;
    applyIntrospection(readOnly, R"(<node><interface name="org.mpris.MediaPlayer2.Player">
        <property name="Volume" type="d" access="read"/></interface></node>)");
    EXPECT_FALSE(readOnly.volumeWritable);
    Player garbage;
    // XML that can't be parsed leaves the player as it was, here equal to a new one.
    applyIntrospection(garbage, "<node><unclosed");
    EXPECT_EQ(garbage, Player{});
}

// Players -------------------------------------------------------------------------------------

void setStatus(Players& players, std::string_view busName, std::string status) {
    // The bus name must have been added before, as the result of findPlayer is dereferenced
    // unchecked. The old status is copied before it is overwritten, because notePlaybackStatus
    // takes it next to the player that already holds the new one.
    Player& player = *findPlayer(players, busName);
    std::optional<std::string> previous = player.playbackStatus;
    player.playbackStatus = std::move(status);
    notePlaybackStatus(players, player, previous);
}

// The steps build on each other: each expectation depends on who started, paused or was chosen
// before it.
TEST(MprisActivePlayer, FollowsWhatPlaysAndWhatPlayedLast) {
    Players players;
    EXPECT_EQ(activePlayer(players), nullptr);
    addPlayer(players, "org.mpris.MediaPlayer2.a");
    addPlayer(players, "org.mpris.MediaPlayer2.b");
    addPlayer(players, "org.mpris.MediaPlayer2.c");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.a") << "none ever played: the first found";

    setStatus(players, "org.mpris.MediaPlayer2.b", "Playing");
    setStatus(players, "org.mpris.MediaPlayer2.c", "Playing");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.c") << "the one that started last";
    // Pausing c hands over to b although c played more recently, because a player that is still
    // playing goes before one that isn't.
    setStatus(players, "org.mpris.MediaPlayer2.c", "Paused");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.b") << "the one still playing";
    setStatus(players, "org.mpris.MediaPlayer2.b", "Stopped");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.b") << "none playing: the one active last";

    // nextDevice's choice holds until another player starts.
    players.chosenBusName = "org.mpris.MediaPlayer2.a";
    // The chosen player starting and pausing doesn't take it out of the active place. Only the
    // start of b below ends the choice and clears chosenBusName.
    setStatus(players, "org.mpris.MediaPlayer2.a", "Playing");
    setStatus(players, "org.mpris.MediaPlayer2.a", "Paused");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.a");
    setStatus(players, "org.mpris.MediaPlayer2.b", "Playing");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.b");
    EXPECT_FALSE(players.chosenBusName);

    // With b gone, nothing plays and a is the one that played last, so it takes over. The next
    // player comes from the order of adding: c after a, and a again after c.
    removePlayer(players, "org.mpris.MediaPlayer2.b");
    EXPECT_EQ(activePlayer(players)->busName, "org.mpris.MediaPlayer2.a");
    EXPECT_EQ(playerAfterActive(players)->busName, "org.mpris.MediaPlayer2.c");
    players.chosenBusName = "org.mpris.MediaPlayer2.c";
    EXPECT_EQ(playerAfterActive(players)->busName, "org.mpris.MediaPlayer2.a") << "wraps around";
    removePlayer(players, "org.mpris.MediaPlayer2.c");
    // With a single player left there is nothing to switch to, so the result is null and not the
    // active player itself.
    EXPECT_EQ(playerAfterActive(players), nullptr);
}

// A playing player that permits the basic commands and has a writable volume. Tests change single
// fields of it, so a different outcome comes from that field. It sets no track list, which leaves
// Up Next empty.
Player mpvLikePlayer() {
    Player player;
    player.busName = "org.mpris.MediaPlayer2.mpv";
    player.identity = "mpv Media Player";
    player.playbackStatus = "Playing";
    player.loopStatus = "Playlist";
    player.shuffle = false;
    player.volume = 0.65;
    player.volumeWritable = true;
    player.canControl = true;
    player.canGoNext = true;
    player.canGoPrevious = true;
    player.canPlay = true;
    player.canPause = true;
    player.metadata = Track{.trackId = "/t/1", .title = "Song", .artists = {"Ann", "Bo"}, .album = "Album",
                            .url = "file:///music/song.flac", .artUrl = "https://img.example/a.jpg",
                            .lengthMicroseconds = 200'000'000};
    player.positionMicroseconds = 12'345'678;
    player.positionReadAt = platform::Date::fromSecondsSince1970(1'800'000'000);
    return player;
}

TEST(MprisSnapshot, ShowsTheActivePlayer) {
    Players players;
    players.players.push_back(mpvLikePlayer());
    ArtworkCache artworks;
    // The artwork is put into the cache under its URL beforehand, and snapshotOf finds the bytes
    // there by the track's artUrl.
    storeArtwork(artworks, {"https://img.example/a.jpg", ArtworkKind::cover, Bytes{1, 2, 3}});
    // The snapshot is taken five seconds after the position was read. Progress stays at the value
    // read, 12'345'678 µs cut to 12'345 ms, and updatedAt names the time of that reading, so the
    // time passed since then isn't counted twice.
    PlaybackSnapshot snapshot = snapshotOf(players, artworks, platform::Date::fromSecondsSince1970(1'800'000'005));
    EXPECT_EQ(snapshot.state, PlaybackSnapshot::State::playing);
    EXPECT_EQ(snapshot.title, "Song");
    EXPECT_EQ(snapshot.artist, "Ann, Bo");
    EXPECT_EQ(snapshot.album, "Album");
    EXPECT_EQ(snapshot.durationMs, 200'000);
    EXPECT_EQ(snapshot.progressMs, 12'345);
    EXPECT_EQ(snapshot.updatedAt, platform::Date::fromSecondsSince1970(1'800'000'000)) << "the moment the position was read";
    EXPECT_EQ(snapshot.itemURI, "file:///music/song.flac");
    EXPECT_EQ(snapshot.artworkURL, "https://img.example/a.jpg");
    EXPECT_EQ(snapshot.artworkData, (Bytes{1, 2, 3}));
    EXPECT_EQ(snapshot.repeatMode, PlaybackSnapshot::RepeatMode::context);
    EXPECT_EQ(snapshot.shuffle, false);
    EXPECT_FALSE(snapshot.isSaved);
    EXPECT_FALSE(snapshot.playlistName);
    ASSERT_TRUE(snapshot.device);
    EXPECT_EQ(*snapshot.device, (PlaybackSnapshot::Device{"org.mpris.MediaPlayer2.mpv", "mpv Media Player", "Computer", true, 65}));
    EXPECT_TRUE(snapshot.upNext.empty());
    EXPECT_TRUE(encodePlaybackSnapshot(snapshot)) << "the widget can read it";
}

TEST(MprisSnapshot, MapsStatusesLoopsAndVolumes) {
    EXPECT_EQ(snapshotState("Paused"), PlaybackSnapshot::State::paused);
    EXPECT_EQ(snapshotState("Stopped"), PlaybackSnapshot::State::idle);
    EXPECT_EQ(snapshotState(std::nullopt), PlaybackSnapshot::State::idle);
    EXPECT_EQ(snapshotState("playing"), PlaybackSnapshot::State::idle) << "the values are case-sensitive";
    EXPECT_EQ(repeatMode("None"), PlaybackSnapshot::RepeatMode::off);
    EXPECT_EQ(repeatMode("Track"), PlaybackSnapshot::RepeatMode::track);
    EXPECT_EQ(repeatMode("Sometimes"), std::nullopt);

    struct Case {
        std::optional<double> volume;
        bool writable;
        std::optional<bool> canControl;
        bool supportsVolume;
        std::optional<std::int64_t> percent;
    };
    // The percentage is clamped to 0 to 100 and rounded: 1.3 gives 100 and 0.004 gives 0. A volume
    // that can't be set still shows its percentage, and only supportsVolume turns false. Without a
    // volume both are missing.
    const Case cases[] = {
        {1.3, true, true, true, 100},   // mpv goes beyond 100 %
        {-0.2, true, true, true, 0},
        {0.004, true, true, true, 0},
        {0.5, false, true, false, 50},  // a read-only Volume
        {0.5, true, false, false, 50},  // CanControl false
        {std::nullopt, true, true, false, std::nullopt},
    };
    for (const Case& item : cases) {
        Player player = mpvLikePlayer();
        player.volume = item.volume;
        player.volumeWritable = item.writable;
        player.canControl = item.canControl;
        PlaybackSnapshot::Device device = snapshotDevice(player);
        EXPECT_EQ(device.supportsVolume, item.supportsVolume);
        EXPECT_EQ(device.volumePercent, item.percent);
        EXPECT_NE(device.id, "orvel.local");
    }
    // Without an identity the name is the bus name after the common org.mpris.MediaPlayer2.
    // prefix.
    Player nameless;
    nameless.busName = "org.mpris.MediaPlayer2.chromium.instance42";
    EXPECT_EQ(snapshotDevice(nameless).name, "chromium.instance42");
}

TEST(MprisSnapshot, WithoutPlayersTellsTheUserToStartOne) {
    // Having no player is a state of its own, apart from idle, and its title and artist carry the
    // hint for the user.
    PlaybackSnapshot snapshot = snapshotOf(Players{}, ArtworkCache{}, platform::Date::fromSecondsSince1970(1'800'000'000));
    EXPECT_EQ(snapshot.state, PlaybackSnapshot::State::unavailable);
    EXPECT_EQ(snapshot.title, noPlayerTitle);
    EXPECT_EQ(snapshot.artist, noPlayerArtist);
    EXPECT_FALSE(snapshot.device);
}

TEST(MprisSnapshot, UpNextIsTheTrackListAfterTheCurrentTrack) {
    Player player = mpvLikePlayer();
    player.offersTrackList = true;
    player.hasTrackList = true;
    // The current track is the second of four, so /t/3 and /t/4 come after it. No metadata is
    // known for /t/3, which leaves one entry.
    player.metadata.trackId = "/t/2";
    player.trackIds = {"/t/1", "/t/2", "/t/3", "/t/4"};
    // Metadata in another order, one missing: the list's order counts, the unknown is left out.
    player.tracks = {Track{.trackId = "/t/4", .title = "Four", .artUrl = "file:///c/4.jpg"},
                     Track{.trackId = "/t/1", .title = "One"}, Track{.trackId = "/t/2", .title = "Two"}};
    Players players;
    players.players.push_back(player);
    ArtworkCache artworks;
    storeArtwork(artworks, {"file:///c/4.jpg", ArtworkKind::thumbnail, Bytes{9}});
    PlaybackSnapshot snapshot = snapshotOf(players, artworks, platform::Date{});
    ASSERT_EQ(snapshot.upNext.size(), 1u);
    EXPECT_EQ(snapshot.upNext[0].id, "/t/4");
    EXPECT_EQ(snapshot.upNext[0].title, "Four");
    EXPECT_EQ(snapshot.upNext[0].thumbnailData, (Bytes{9}));

    // The ids and tracks are still filled in here, so this shows that the offer itself decides.
    players.players[0].offersTrackList = false;
    EXPECT_TRUE(snapshotOf(players, artworks, platform::Date{}).upNext.empty()) << "no TrackList, no Up Next";
}

TEST(MprisSnapshot, APositionTheWidgetCanPredictIsNoChange) {
    Players players;
    players.players.push_back(mpvLikePlayer());
    PlaybackSnapshot earlier = snapshotOf(players, {}, platform::Date{});
    Player& player = players.players[0];
    // Position and reading time both move on by 3 s, from 12'345'678 to 15'345'678 µs, which is
    // what a playing track does by itself. Reporting it as a change would update the widget for
    // nothing.
    player.positionMicroseconds = *player.positionMicroseconds + 3'000'000;
    player.positionReadAt = player.positionReadAt.addingSeconds(3);
    EXPECT_FALSE(showsDifferently(earlier, snapshotOf(players, {}, platform::Date{})));
    player.positionMicroseconds = 0;  // seeked back
    EXPECT_TRUE(showsDifferently(earlier, snapshotOf(players, {}, platform::Date{})));
    // The position goes back to the predicted value, so that the title is the only difference
    // left.
    player.positionMicroseconds = 15'345'678;
    player.metadata.title = "Other";
    EXPECT_TRUE(showsDifferently(earlier, snapshotOf(players, {}, platform::Date{})));
}

// Commands ------------------------------------------------------------------------------------

OrvelWidgetCommandRequest request(OrvelWidgetPlaybackCommand command, std::optional<std::int64_t> argument = std::nullopt) {
    return OrvelWidgetCommandRequest{"0B5D8D9C-3E0A-4C7B-9C53-1F7E2A4D6B10", command, platform::Date{}, argument};
}

TEST(MprisCommands, MapToThePlayersMethodsAndProperties) {
    using Command = OrvelWidgetPlaybackCommand;
    using Kind = PlayerActionKind;
    struct Case {
        Command command;
        // Changes the player before the command is planned. The lambdas capture nothing, so they
        // convert to this plain function pointer.
        void (*adjust)(Player&);
        Kind kind;
        std::string argument;
        double volume;
    };
    // A volume step is 0.1, so 0.65 becomes 0.75 or 0.55, and the ends are clamped: 0.95 goes to
    // 1.0 and 0.05 to 0.0. A permission that is unknown counts as refused, as the reset
    // canGoPrevious shows, and canControl false refuses even what canGoNext allows.
    const Case cases[] = {
        {Command::previous, [](Player&) {}, Kind::callMethod, "Previous", 0},
        {Command::next, [](Player&) {}, Kind::callMethod, "Next", 0},
        {Command::togglePlayback, [](Player&) {}, Kind::callMethod, "PlayPause", 0},
        {Command::volumeUp, [](Player&) {}, Kind::setVolume, "", 0.75},
        {Command::volumeDown, [](Player&) {}, Kind::setVolume, "", 0.55},
        {Command::volumeUp, [](Player& p) { p.volume = 0.95; }, Kind::setVolume, "", 1.0},
        {Command::volumeDown, [](Player& p) { p.volume = 0.05; }, Kind::setVolume, "", 0.0},
        {Command::next, [](Player& p) { p.canGoNext = false; }, Kind::drop, "", 0},
        {Command::previous, [](Player& p) { p.canGoPrevious.reset(); }, Kind::drop, "", 0},
        {Command::togglePlayback, [](Player& p) { p.canPause = false; }, Kind::drop, "", 0},
        {Command::next, [](Player& p) { p.canControl = false; }, Kind::drop, "", 0},
        {Command::volumeUp, [](Player& p) { p.volume.reset(); }, Kind::drop, "", 0},
        {Command::volumeUp, [](Player& p) { p.volumeWritable = false; }, Kind::drop, "", 0},
        {Command::toggleSaved, [](Player&) {}, Kind::drop, "", 0},
        {Command::nextDevice, [](Player&) {}, Kind::drop, "", 0},  // the only player
        {Command::skipToQueueItem, [](Player&) {}, Kind::drop, "", 0},  // no TrackList
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(platform::rawValue(item.command)) + " → " + item.argument);
        // Each row gets new players, so neither its adjustment nor what planCommand stores reaches
        // the next row.
        Players players;
        players.players.push_back(mpvLikePlayer());
        item.adjust(players.players[0]);
        PlayerAction action = planCommand(players, request(item.command), {});
        EXPECT_EQ(action.kind, item.kind) << action.reason;
        if (item.kind == Kind::callMethod) {
            EXPECT_EQ(action.argument, item.argument);
        } else if (item.kind == Kind::setVolume) {
            // Adding 0.1 isn't exact in binary floating point, so the comparison allows a few
            // units in the last place.
            EXPECT_DOUBLE_EQ(action.volume, item.volume);
        } else if (item.kind == Kind::drop) {
            // A dropped command has to say why.
            EXPECT_FALSE(action.reason.empty());
        }
    }
    // Dereferencing the pointer gives a modifiable lvalue, which a plain temporary Players
    // wouldn't be. It lives until the end of the whole expression.
    EXPECT_EQ(planCommand(*std::make_unique<Players>(), request(Command::next), {}).kind, Kind::drop) << "no player";
}

TEST(MprisCommands, ASecondMuteBringsTheEarlierVolumeBack) {
    Players players;
    players.players.push_back(mpvLikePlayer());
    Player& player = players.players[0];
    player.volume = 0.4;
    // Planning the mute stores 0.4 in the player but leaves its volume alone. That is why the test
    // sets the volume to 0 itself before the second request.
    PlayerAction mute = planCommand(players, request(OrvelWidgetPlaybackCommand::mute), {});
    EXPECT_EQ(mute.kind, PlayerActionKind::setVolume);
    EXPECT_EQ(mute.volume, 0);
    player.volume = 0;  // the player's PropertiesChanged
    PlayerAction unmute = planCommand(players, request(OrvelWidgetPlaybackCommand::mute), {});
    EXPECT_EQ(unmute.kind, PlayerActionKind::setVolume);
    EXPECT_DOUBLE_EQ(unmute.volume, 0.4);
    // The unmute has used up the remembered volume. The player still reports 0 here, so there is
    // no value to go back to.
    EXPECT_EQ(planCommand(players, request(OrvelWidgetPlaybackCommand::mute), {}).kind, PlayerActionKind::drop)
        << "silent with nothing remembered";

    // A volume set elsewhere in between ends what the mute remembered.
    player.volume = 0.3;
    // This mute remembers 0.3. The player then reports 0.7, so a later unmute must not bring 0.3
    // back.
    planCommand(players, request(OrvelWidgetPlaybackCommand::mute), {});
    Variant louder("{'Volume': <0.7>}");
    applyPlayerProperties(player, playerInterface, louder.value);
    EXPECT_FALSE(player.volumeBeforeMute);
}

TEST(MprisCommands, NextDeviceAndSkipToQueueItem) {
    Players players;
    players.players.push_back(mpvLikePlayer());
    Player second = mpvLikePlayer();
    second.busName = "org.mpris.MediaPlayer2.mpv.instance2";
    // Paused, so that the first player stays active and the second is the one to switch to.
    second.playbackStatus = "Paused";
    players.players.push_back(second);
    PlayerAction next = planCommand(players, request(OrvelWidgetPlaybackCommand::nextDevice), {});
    EXPECT_EQ(next.kind, PlayerActionKind::switchPlayer);
    EXPECT_EQ(next.argument, "org.mpris.MediaPlayer2.mpv.instance2");

    players.players[0].offersTrackList = true;
    // The index in the request counts from zero in the list the widget was showing, so 1 means the
    // second entry, /t/6.
    std::vector<PlaybackSnapshot::QueueItem> shown{{"/t/5", "Five", "", {}, {}, {}}, {"/t/6", "Six", "", {}, {}, {}}};
    PlayerAction skip = planCommand(players, request(OrvelWidgetPlaybackCommand::skipToQueueItem, 1), shown);
    EXPECT_EQ(skip.kind, PlayerActionKind::goToTrack);
    EXPECT_EQ(skip.argument, "/t/6");
    // One past the end, a negative index and a missing one are all dropped and don't fall back to
    // some other track.
    for (std::optional<std::int64_t> outside : {std::optional<std::int64_t>(2), std::optional<std::int64_t>(-1), std::optional<std::int64_t>()}) {
        EXPECT_EQ(planCommand(players, request(OrvelWidgetPlaybackCommand::skipToQueueItem, outside), shown).kind,
                  PlayerActionKind::drop);
    }
}

}  // namespace
}  // namespace orvel::app::mpris
