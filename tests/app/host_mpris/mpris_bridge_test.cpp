// The bridge against real players on a private session bus: Debian's mpv with its MPRIS plugin,
// and a player of our own (mpris_test_player.py) for what mpv does not offer.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/host_mpris/mpris_test_media.h"
#include "app/support/desktop_session.h"
#include "platform/bus/running_applications.h"
#include "platform/image/image_source.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/shared_store.h"
#include "support/child_process.h"
#include "support/interactive_child.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"
#include "support/temporary_directory.h"
#include "support/xdg_home.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

// The tests start these programs by absolute path, and nothing here skips a test when one is
// absent, so mpv, its MPRIS plugin and Python must be installed in exactly these places.
const std::filesystem::path mpvExecutable = "/usr/bin/mpv";
const std::filesystem::path mprisPlugin = "/usr/lib/mpv-mpris/mpris.so";
const std::filesystem::path python = "/usr/bin/python3";
// The path is joined by adjacent string literals, so ORVEL_SOURCE_DIR must expand to a quoted
// literal.
const std::string testPlayerScript = ORVEL_SOURCE_DIR "/tests/app/host_mpris/mpris_test_player.py";
const std::string artworkServerScript = ORVEL_SOURCE_DIR "/tests/app/host_mpris/artwork_server.py";

// Polls the shared store until a snapshot meets the condition, and gives nullopt when none does in
// time. The condition runs again on the last snapshot read, so it must give the same answer for
// the same value.
std::optional<PlaybackSnapshot> snapshotWhere(const std::function<bool(const PlaybackSnapshot&)>& condition,
                                              std::chrono::milliseconds timeout = 10s) {
    std::optional<PlaybackSnapshot> found;
    waitUntil(
        [&] {
            found = loadPlaybackSnapshot();
            return found && condition(*found);
        },
        timeout);
    // After a timeout `found` still holds the last snapshot read, which did not match; without
    // this check callers would take it for a match.
    if (found && !condition(*found)) return std::nullopt;
    return found;
}

std::optional<PlaybackSnapshot> snapshotTitled(const std::string& title, std::chrono::milliseconds timeout = 10s) {
    return snapshotWhere([&](const PlaybackSnapshot& snapshot) { return snapshot.title == title; }, timeout);
}

// A property of a player over MPRIS, as GVariant text ("'Playing'", "0.9"); "" when unanswered.
std::string playerProperty(const PrivateSessionBus& bus, const std::string& busName, const char* property) {
    // Each call opens its own connection and drops it at the end, so polling this leaves no state
    // between calls. The error argument below is null: a failed or late call gives no reply, hence
    // the empty text.
    GDBusConnection* connection = bus.connect();
    if (!connection) return {};
    GVariant* reply = g_dbus_connection_call_sync(
        connection, busName.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    std::string text;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Printing without type annotations keeps the quotes of strings and writes doubles with 17
        // significant digits, so 0.9 comes out as 0.90000000000000002 and 1 as 1.0. Expected
        // values must be written the same way.
        gchar* printed = g_variant_print(value, FALSE);
        text = printed;
        g_free(printed);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return text;
}

// Asks the player through a client independent of the bridge. The exit status is not looked at: a
// failed call yields whatever reached standard output. Trailing newlines are removed so that
// callers can compare whole strings.
std::string playerctl(const std::string& player, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--player=" + player);
    ChildProcessResult result = runChildProcess("/usr/bin/playerctl", arguments);
    std::string text = result.standardOutput;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Reads the test player's lines until `expected` comes.
bool readUntil(InteractiveChild& player, const std::string& expected, std::chrono::milliseconds timeout = 3s) {
    // One deadline covers all the lines: each read gets only the time that is left, so a player
    // that keeps printing other lines cannot stretch the wait. Lines passed over are consumed, and
    // a later call will not see them.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> line = player.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!line) return false;
        if (*line == expected) return true;
    }
    return false;
}

// Runs the widget's own executable, as a click on the widget would need. The expectation reports
// the error output, and the returned bool lets the caller stop its test with ASSERT_TRUE.
bool perform(std::vector<std::string> arguments) {
    ChildProcessResult result = runChildProcess(ORVEL_WIDGETS_EXECUTABLE, arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.exitStatus == 0;
}

bool press(const std::string& action) { return perform({"perform", "OrvelPlaybackIntent", "action=" + action}); }

std::vector<std::string> playerBusNames(const PrivateSessionBus& bus) {
    std::vector<std::string> names;
    GDBusConnection* connection = bus.connect();
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) {
        GVariantIter* iterator = nullptr;
        g_variant_get(reply, "(as)", &iterator);
        const char* name = nullptr;
        // With "&s" the name points into the reply's memory, so it is copied into the vector
        // before the reply is released below.
        while (g_variant_iter_next(iterator, "&s", &name)) {
            // ListNames also returns unique names such as ":1.5" and the names of other services;
            // the prefix, with its final dot, leaves only the players.
            if (std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) names.emplace_back(name);
        }
        g_variant_iter_free(iterator);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return names;
}

// The libraries the bridge, running all session long, must never map: the demo's drawing library, and
// libcurl, TLS and the image decoders, which only its artwork child loads.
std::vector<std::string> unwantedLibrariesMapped(int pid) {
    // The kernel lists the path of each mapped file here, so a substring search finds a loaded
    // library whatever its version suffix. An unreadable list gives an empty result too, so the
    // process must be running for that to mean anything.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::vector<std::string> found;
    for (const char* library : {"libcairo", "libcurl", "libgnutls", "libssl", "libturbojpeg", "libjpeg", "libspng",
                                "libwebp", "libgif", "orvel-host-artwork.so", "orvel-host-demo.so"}) {
        if (text.find(library) != std::string::npos) found.emplace_back(library);
    }
    return found;
}

// Gives each test its own home, session bus and directories. Tests keep their players and bridge
// in local variables, which are destroyed before these members, so the log and media directories
// outlast the process handles.
class MprisBridge : public ::testing::Test {
protected:
    std::unique_ptr<BackgroundProcess> startMpv(std::vector<std::string> extra, const std::string& logName) {
        // The null audio output plays in real time without a sound device, and idle mode keeps mpv
        // on the bus after its last track ends. The script option loads the plugin that makes it
        // an MPRIS player.
        std::vector<std::string> arguments{"--no-config", "--no-video", "--ao=null", "--idle=yes", "--script=" + mprisPlugin.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<BackgroundProcess>(mpvExecutable, arguments, logs.path() / logName);
    }

    std::unique_ptr<BackgroundProcess> startBridge() {
        // The log name is fixed because bridgeLog() reads the same file, so a test should have one
        // bridge at a time.
        return std::make_unique<BackgroundProcess>(ORVEL_HOST_EXECUTABLE, std::vector<std::string>{"mpris"},
                                                   logs.path() / "bridge.log");
    }

    std::unique_ptr<InteractiveChild> startTestPlayer(const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{testPlayerScript, name};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto player = std::make_unique<InteractiveChild>(python, arguments, logs.path() / (name + ".log"));
        // Waits for the script's first line, so the returned player has finished its start before
        // the test goes on. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        std::optional<std::string> ready = player->readLine(10s);
        EXPECT_EQ(ready, "ready") << player->standardError();
        return player;
    }

    std::string bridgeLog() const {
        // The file is read afresh at each call, so this can be polled while the bridge is still
        // writing.
        std::ifstream file(logs.path() / "bridge.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    TemporaryXdgHome home;
    PrivateSessionBus bus;
    TemporaryDirectory logs;
    TemporaryDirectory media;
};

TEST_F(MprisBridge, ShowsAndControlsARealPlayer) {
    makeTracks(media.path());
    // The test owns the widget's bus name before the bridge starts, so the bridge's reload call
    // arrives at the recorder on this connection.
    auto widget = bus.ownName(platform::extensionBundleIdentifier);
    ASSERT_TRUE(widget);
    MethodCallRecorder recorder(widget->connection());
    auto mpv = startMpv({(media.path() / "track1.mp3").string(), (media.path() / "track2.mp3").string(),
                         (media.path() / "track3.mp3").string()},
                        "mpv.log");
    // The player is up before the bridge, so this test covers finding a player already present
    // rather than one that appears later.
    ASSERT_TRUE(waitUntil([&] { return !playerctl("mpv", {"status"}).empty(); }, 10s)) << "mpv is on the bus";
    auto bridge = startBridge();

    // Waits for the picture as well as the title, because a track's snapshot can be written before
    // its artwork is ready.
    std::optional<PlaybackSnapshot> first = snapshotWhere([](const PlaybackSnapshot& snapshot) {
        return snapshot.title == "Song 1" && snapshot.artworkData.has_value();
    });
    ASSERT_TRUE(first) << bridgeLog();
    EXPECT_TRUE(platform::isApplicationRunning(platform::hostBundleIdentifier));
    EXPECT_EQ(first->state, PlaybackSnapshot::State::playing);
    EXPECT_EQ(first->artist, "Artist 1");
    EXPECT_EQ(first->album, "The Album");
    ASSERT_TRUE(first->durationMs);
    // The reported length may be off by 200 ms either way: 19800 to 20200 ms passes.
    EXPECT_NEAR(static_cast<double>(*first->durationMs), 20000, 200);
    ASSERT_TRUE(first->progressMs);
    EXPECT_GE(*first->progressMs, 0);
    EXPECT_LT(*first->progressMs, 10000);
    EXPECT_LT(std::abs(platform::now().secondsSince(first->updatedAt)), 10);
    ASSERT_TRUE(first->device);
    EXPECT_EQ(first->device->id, "org.mpris.MediaPlayer2.mpv");
    EXPECT_TRUE(first->device->supportsVolume);
    EXPECT_EQ(first->device->volumePercent, 100);
    std::optional<platform::ImageSource> art = platform::createImageSource(*first->artworkData);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->container, platform::ImageContainer::jpeg);
    EXPECT_EQ(art->size, (platform::ImageSize{640, 640})) << "the 1600 × 1600 cover, scaled down";
    EXPECT_TRUE(first->upNext.empty()) << "mpv has no TrackList";
    EXPECT_EQ(unwantedLibrariesMapped(bridge->pid()), std::vector<std::string>{}) << "the cover was made in a child";
    EXPECT_TRUE(waitUntil([&] { return !recorder.calls().empty(); }, 5s)) << "the widget is asked to reload";
    EXPECT_TRUE(readHostHeartbeat());

    // Each press is checked at both ends: playerctl shows that the command reached mpv, and the
    // snapshot shows that the bridge heard of the change and wrote it to the store.
    ASSERT_TRUE(press("next"));
    EXPECT_TRUE(waitUntil([&] { return playerctl("mpv", {"metadata", "title"}) == "Song 2"; }, 10s));
    EXPECT_TRUE(snapshotTitled("Song 2", 3s));
    ASSERT_TRUE(press("previous"));
    EXPECT_TRUE(waitUntil([&] { return playerctl("mpv", {"metadata", "title"}) == "Song 1"; }, 10s));
    EXPECT_TRUE(snapshotTitled("Song 1", 3s));

    ASSERT_TRUE(press("togglePlayback"));
    EXPECT_TRUE(waitUntil([&] { return playerctl("mpv", {"status"}) == "Paused"; }, 10s));
    EXPECT_EQ(playerProperty(bus, "org.mpris.MediaPlayer2.mpv", "PlaybackStatus"), "'Paused'");
    EXPECT_TRUE(snapshotWhere([](const PlaybackSnapshot& s) { return s.state == PlaybackSnapshot::State::paused; }, 10s));

    // One press and what must follow it: the player's Volume as GVariant text, and the percentage
    // in the snapshot.
    struct Step {
        const char* action;
        const char* volume;
        std::int64_t percent;
    };
    // The steps depend on their order, as each starts from the volume the last one left. From 1.0,
    // volumeDown gives 0.9; mute gives 0 and the second mute brings back 0.9, not 1.0; volumeUp
    // then returns to 1.0, so 100 percent.
    const Step steps[] = {{"volumeDown", "0.90000000000000002", 90}, {"mute", "0.0", 0},
                          {"mute", "0.90000000000000002", 90}, {"volumeUp", "1.0", 100}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        ASSERT_TRUE(press(step.action));
        EXPECT_TRUE(waitUntil([&] { return playerProperty(bus, "org.mpris.MediaPlayer2.mpv", "Volume") == step.volume; }, 10s))
            << playerProperty(bus, "org.mpris.MediaPlayer2.mpv", "Volume");
        EXPECT_TRUE(snapshotWhere([&](const PlaybackSnapshot& s) { return s.device && s.device->volumePercent == step.percent; }, 10s));
    }
    // Parsed to a number because playerctl formats the volume differently from the GVariant text
    // compared above.
    EXPECT_EQ(std::stod(playerctl("mpv", {"volume"})), 1.0);

    // Presses the player cannot carry out are dropped and logged, and the bridge carries on.
    ASSERT_TRUE(press("toggleSaved"));
    EXPECT_TRUE(waitUntil([&] { return bridgeLog().find("dropped toggleSaved") != std::string::npos; }, 10s));

    mpv->signal(SIGTERM);
    mpv->waitForExit(5s);
    // The bridge is still running here: losing its last player must make it write an unavailable
    // snapshot without a device, not leave the old track standing.
    std::optional<PlaybackSnapshot> gone = snapshotWhere([](const PlaybackSnapshot& s) {
        return s.state == PlaybackSnapshot::State::unavailable;
    }, 5s);
    ASSERT_TRUE(gone) << "the last player quit";
    EXPECT_FALSE(gone->device);

    bridge->signal(SIGTERM);
    // SIGTERM must end in an orderly exit with status 0, after which the host's bus name is free
    // again.
    EXPECT_EQ(bridge->waitForExit(5s), 0);
    EXPECT_FALSE(platform::isApplicationRunning(platform::hostBundleIdentifier));
}

TEST_F(MprisBridge, EveryPlayerIsADeviceAndNextDeviceSwitches) {
    makeTracks(media.path());
    auto first = startMpv({(media.path() / "track1.mp3").string()}, "first.log");
    ASSERT_TRUE(waitUntil([&] { return playerBusNames(bus).size() == 1; }, 10s));
    auto bridge = startBridge();
    ASSERT_TRUE(snapshotTitled("Song 1")) << bridgeLog();

    // Started paused, so that the bridge has no reason to make it the active player by itself.
    auto second = startMpv({"--pause", (media.path() / "track3.mp3").string()}, "second.log");
    ASSERT_TRUE(waitUntil([&] { return playerBusNames(bus).size() == 2; }, 10s));
    std::string secondName;
    // The first mpv holds the plain name, so the other name on the bus belongs to the second one,
    // whatever suffix it was given.
    for (const std::string& name : playerBusNames(bus)) {
        if (name != "org.mpris.MediaPlayer2.mpv") secondName = name;
    }
    // The paused newcomer does not take over from the one playing.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(loadPlaybackSnapshot()->title, "Song 1");

    ASSERT_TRUE(press("nextDevice"));
    std::optional<PlaybackSnapshot> switched = snapshotWhere([&](const PlaybackSnapshot& s) {
        return s.device && s.device->id == secondName;
    }, 10s);
    ASSERT_TRUE(switched) << bridgeLog();
    EXPECT_EQ(switched->title, "Song 3");
    EXPECT_EQ(switched->state, PlaybackSnapshot::State::paused);
    ASSERT_TRUE(press("togglePlayback"));
    EXPECT_TRUE(waitUntil([&] { return playerProperty(bus, secondName, "PlaybackStatus") == "'Playing'"; }, 10s))
        << "the press goes to the device shown";
    // The first player was never paused, so both now play; the press changed only the device
    // shown.
    EXPECT_EQ(playerProperty(bus, "org.mpris.MediaPlayer2.mpv", "PlaybackStatus"), "'Playing'");
    // The bridge hears of it on the bus, the press comes through the store: on a loaded machine a
    // press sent now could be carried out first, and the news of the newcomer playing would then
    // make it active again.
    ASSERT_TRUE(snapshotWhere([&](const PlaybackSnapshot& s) {
        return s.device && s.device->id == secondName && s.state == PlaybackSnapshot::State::playing;
    }, 10s));

    // With two devices, a second nextDevice goes round to the first one again.
    ASSERT_TRUE(press("nextDevice"));
    EXPECT_TRUE(snapshotWhere([](const PlaybackSnapshot& s) { return s.device && s.device->id == "org.mpris.MediaPlayer2.mpv"; }, 10s));

    // A player that quits leaves the snapshot on the one that remains.
    first->signal(SIGTERM);
    first->waitForExit(5s);
    EXPECT_TRUE(snapshotWhere([&](const PlaybackSnapshot& s) { return s.device && s.device->id == secondName; }, 5s));
    bridge->signal(SIGTERM);
    EXPECT_EQ(bridge->waitForExit(5s), 0);
}

TEST_F(MprisBridge, UpNextComesFromTheTrackListAndSkipsWithGoTo) {
    auto player = startTestPlayer("queue");
    auto bridge = startBridge();
    // Track 0 is playing, so Up Next holds the four that follow it, tracks 1 to 4.
    std::optional<PlaybackSnapshot> snapshot = snapshotWhere([](const PlaybackSnapshot& s) { return s.upNext.size() == 4; });
    ASSERT_TRUE(snapshot) << bridgeLog();
    EXPECT_EQ(snapshot->title, "Track 0");
    EXPECT_EQ(snapshot->artist, "Band 0, Guest");
    EXPECT_EQ(snapshot->playlistName, "Road Trip");
    EXPECT_EQ(snapshot->repeatMode, PlaybackSnapshot::RepeatMode::context);
    EXPECT_EQ(snapshot->upNext[0].id, "/org/orvel/track/1");
    EXPECT_EQ(snapshot->upNext[0].title, "Track 1");
    EXPECT_EQ(snapshot->upNext[0].subtitle, "Band 1, Guest");
    EXPECT_EQ(snapshot->device->name, "Test Player queue");

    // The index counts from zero within Up Next: upNext[0] is track 1, so index 2 is track 3.
    // After the skip only track 4 remains.
    ASSERT_TRUE(perform({"perform", "OrvelSkipToQueueItemIntent", "index=2"}));
    EXPECT_TRUE(readUntil(*player, "GoTo /org/orvel/track/3")) << "GoTo with the id of the third Up Next item";
    std::optional<PlaybackSnapshot> skipped = snapshotTitled("Track 3", 3s);
    ASSERT_TRUE(skipped);
    ASSERT_EQ(skipped->upNext.size(), 1u);
    EXPECT_EQ(skipped->upNext[0].title, "Track 4");
}

TEST_F(MprisBridge, HostilePlayersCostFieldsNeverTheBridge) {
    // One player that owns its name and never answers, started before the bridge looks.
    auto silent = startTestPlayer("silent", {"--silent"});
    auto player = startTestPlayer("hostile");
    auto bridge = startBridge();
    ASSERT_TRUE(snapshotTitled("Track 0", 5s)) << "the silent player holds nothing up\n" << bridgeLog();

    player->sendLine("hostile");
    std::optional<PlaybackSnapshot> hostile = snapshotTitled("Fallback Name.flac", 3s);
    ASSERT_TRUE(hostile) << "a title of the wrong type falls back to the file name";
    // Oversized text from the player must be cut before it reaches the store; the artist, joined
    // from several names, is allowed 16 bytes more.
    EXPECT_LE(hostile->album.size(), 1024u);
    EXPECT_LE(hostile->artist.size(), 1024u + 16);
    // The first 13 characters are "Real Artist" and the separator, so the usable name is kept and
    // another follows it.
    EXPECT_EQ(hostile->artist.substr(0, 13), "Real Artist, ");
    EXPECT_FALSE(hostile->durationMs);
    EXPECT_FALSE(hostile->device->supportsVolume) << "a volume of the wrong type";
    EXPECT_FALSE(hostile->device->volumePercent);

    player->sendLine("flood 10000");
    // The player reports once it has sent everything; the title awaited next shows that the bridge
    // worked through the flood to its final state.
    EXPECT_TRUE(readUntil(*player, "flooded", 30s));
    EXPECT_TRUE(snapshotTitled("Flood done", 10s)) << bridgeLog();
    // A wait of zero only asks whether the bridge has exited; no value means it has not.
    EXPECT_FALSE(bridge->waitForExit(0ms)) << "still running";

    // And still carries out presses.
    ASSERT_TRUE(press("togglePlayback"));
    EXPECT_TRUE(readUntil(*player, "PlayPause"));
    bridge->signal(SIGTERM);
    EXPECT_EQ(bridge->waitForExit(5s), 0);
}

TEST_F(MprisBridge, APlayerTooBusyToAnswerAtFirstIsAskedAgain) {
    auto bridge = startBridge();
    // Waits for the bridge's empty snapshot before the player starts, so the player is met as a
    // newcomer and its slow first answers fall on a running bridge.
    ASSERT_TRUE(snapshotWhere([](const PlaybackSnapshot& s) { return s.state == PlaybackSnapshot::State::unavailable; }));
    // Every first call to it times out.
    auto player = startTestPlayer("sluggish", {"--busy-at-start", "1.5"});
    std::optional<PlaybackSnapshot> shown = snapshotTitled("Track 0", 8s);
    ASSERT_TRUE(shown) << bridgeLog();
    EXPECT_EQ(shown->state, PlaybackSnapshot::State::playing);
}

TEST_F(MprisBridge, FetchesArtworkOverHTTPWithoutHoldingUpTheTrack) {
    makeTracks(media.path());
    InteractiveChild server(python, {artworkServerScript, (media.path() / "cover.jpg").string()}, logs.path() / "server.log");
    // The server's first line is the port it listens on, so reading it also waits until there is
    // an address to use.
    std::optional<std::string> port = server.readLine(10s);
    ASSERT_TRUE(port);
    const std::string base = "http://127.0.0.1:" + *port;
    auto player = startTestPlayer("art");
    auto bridge = startBridge();
    ASSERT_TRUE(snapshotTitled("Track 0"));
    // A baseline before any web art: later checks compare against a bridge that has mapped none of
    // these libraries.
    EXPECT_EQ(unwantedLibrariesMapped(bridge->pid()), std::vector<std::string>{});

    player->sendLine("art " + base + "/cover.jpg");
    std::optional<PlaybackSnapshot> served = snapshotWhere([](const PlaybackSnapshot& s) { return s.artworkData.has_value(); }, 5s);
    ASSERT_TRUE(served) << bridgeLog();
    EXPECT_EQ(unwantedLibrariesMapped(bridge->pid()), std::vector<std::string>{}) << "the web art was fetched in a child";
    // The snapshot keeps the URL as the player gave it, beside the picture that was made from it.
    EXPECT_EQ(served->artworkURL, base + "/cover.jpg");
    EXPECT_EQ(platform::createImageSource(*served->artworkData)->size, (platform::ImageSize{640, 640}));

    // A stalling server: the new art URL is written at once, its picture never.
    player->sendLine("art " + base + "/stall");
    auto asked = std::chrono::steady_clock::now();
    std::optional<PlaybackSnapshot> stalled = snapshotWhere([&](const PlaybackSnapshot& s) { return s.artworkURL == base + "/stall"; }, 10s);
    ASSERT_TRUE(stalled);
    // Measured from the moment the art was announced: the URL must be in the store within 2 s
    // although the server never delivers the picture.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_FALSE(stalled->artworkData);
    // The next track's art does not wait for the stalled server.
    player->sendLine("art " + base + "/to-cover");
    EXPECT_TRUE(snapshotWhere([&](const PlaybackSnapshot& s) { return s.artworkURL == base + "/to-cover" && s.artworkData; }, 10s));

    for (const char* path : {"/huge", "/text"}) {
        SCOPED_TRACE(path);
        player->sendLine("art " + base + path);
        std::optional<PlaybackSnapshot> refused = snapshotWhere([&](const PlaybackSnapshot& s) { return s.artworkURL == base + path; }, 10s);
        ASSERT_TRUE(refused);
        // The log line marks the end of the attempt. Checking for missing artwork before it would
        // pass merely because the fetch had not finished.
        EXPECT_TRUE(waitUntil([&] { return bridgeLog().find("no usable artwork at " + base + path) != std::string::npos; }, 10s));
        EXPECT_FALSE(loadPlaybackSnapshot()->artworkData);
    }
}

// The bridge's artwork children: processes whose parent is the bridge.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only entries whose names are all digits are processes; the rest of /proc is passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and this read. The stream then yields no lines and
        // the process is simply not counted.
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // The line reads like "PPid:", a tab and "1234": dropping five characters removes the
            // label, and stoi skips the tab.
            if (line.rfind("PPid:", 0) == 0) {
                if (std::stoi(line.substr(5)) == parent) children.push_back(std::stoi(name));
                break;
            }
        }
    }
    return children;
}

TEST_F(MprisBridge, AKilledBridgeTakesItsArtworkChildWithIt) {
    InteractiveChild server(python, {artworkServerScript, (media.path() / "cover.jpg").string()}, logs.path() / "server.log");
    std::optional<std::string> port = server.readLine(10s);
    ASSERT_TRUE(port);
    auto player = startTestPlayer("art");
    auto bridge = startBridge();
    ASSERT_TRUE(snapshotTitled("Track 0"));
    // A fetch that stalls keeps the artwork child alive long enough to be found and then watched.
    player->sendLine("art http://127.0.0.1:" + *port + "/stall");
    std::vector<pid_t> children;
    // The assignment inside the condition keeps the process ids found by the last poll, which are
    // needed once the bridge is gone and can no longer be asked as their parent.
    ASSERT_TRUE(waitUntil([&] { return !(children = childrenOf(bridge->pid())).empty(); }, 10s)) << bridgeLog();

    // SIGKILL cannot be caught, so the bridge has no chance to stop its child itself; the child's
    // end must come about without any cleanup code in the bridge.
    bridge->signal(SIGKILL);
    bridge->waitForExit(5s);
    // Well before the child's own 5 s fetch timeout.
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(children.begin(), children.end(), [](pid_t child) {
            // A zombie has ended; whoever inherited it may not have reaped it yet.
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            // For a process that is gone the file cannot be opened, the text is empty and the
            // search below fails, which counts as ended.
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // The state letter follows the program name, which stands in parentheses and may
            // itself contain some, so the last ") " is the one to look for. In "4242 (name) Z 1"
            // the letter two places on is Z.
            auto state = text.rfind(") ");
            return state != std::string::npos && text[state + 2] != 'Z';
        });
    }, 2s));
}

TEST_F(MprisBridge, RefusesToRunBesideAnotherHost) {
    // The test holds the host's name for the whole test, standing in for a host that is already
    // running.
    auto other = bus.ownName(platform::hostBundleIdentifier);
    ChildProcessResult second = runChildProcess(ORVEL_HOST_EXECUTABLE, {"mpris"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.standardError.find("cannot own the bus name app.orvel.Orvel"), std::string::npos) << second.standardError;
    // The refusal must come before the first write, or a second host would overwrite the running
    // one's snapshot.
    EXPECT_FALSE(loadPlaybackSnapshot()) << "it wrote nothing";
    ChildProcessResult extra = runChildProcess(ORVEL_HOST_EXECUTABLE, {"mpris", "--now"});
    // The name is still held here, yet the status is 2 and not 1: a wrong command line is told
    // apart from a name already taken.
    EXPECT_EQ(extra.exitStatus, 2);
}

// Checks only the installed entry's text, so it needs neither the fixture's session bus nor a
// player.
TEST(MprisBridgeLaunching, TheDesktopEntryIsValidAndRunsTheBridge) {
    ChildProcessResult validation = runChildProcess("/usr/bin/desktop-file-validate", {ORVEL_HOST_DESKTOP_ENTRY});
    EXPECT_EQ(validation.exitStatus, 0) << validation.standardOutput << validation.standardError;
    std::ifstream file(ORVEL_HOST_DESKTOP_ENTRY);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // The entry must both start the host with its mpris command and mention the service unit.
    EXPECT_NE(text.find("/orvel-host mpris"), std::string::npos) << text;
    EXPECT_NE(text.find("orvel-host-mpris.service"), std::string::npos);
}

}  // namespace
}  // namespace orvel::testing
