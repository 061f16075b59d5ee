// The widget on a real (virtual) desktop: Xvfb, a private bus, the demo host and `orvel-widgets run`.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/support/desktop_session.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/bus/widget_center.h"
#include "platform/system/atomic_file.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/command_queue.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path widgets = ORVEL_WIDGETS_EXECUTABLE;
const std::filesystem::path demoHost = ORVEL_HOST_EXECUTABLE;
constexpr int windowX = 40;
constexpr int windowY = 40;

bool shows(const DesktopSession& session, const std::string& key, const std::string& value) {
    return jsonField(firstWindow(session), key) == value;
}

// The centre of a button the window lists, in root-window pixels.
std::optional<std::pair<int, int>> buttonCentre(const std::string& description, const std::string& name) {
    return testing::buttonCentre(description, name, windowX, windowY);
}

// Mean brightness (0–1) of a screen area, read back through ImageMagick.
double meanBrightness(const DesktopSession& session, const std::filesystem::path& screenshot, const std::string& geometry) {
    std::string command = "convert '" + screenshot.string() + "' -crop " + geometry + " -format '%[fx:mean]' info:";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[64] = {};
    std::size_t length = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    (void)session;
    return length ? std::atof(buffer) : -1;
}

PlaybackSnapshot probeSnapshot(const std::string& title) {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = platform::now();
    snapshot.state = PlaybackSnapshot::State::paused;
    snapshot.title = title;
    snapshot.artist = "The Test";
    snapshot.album = "Probes";
    snapshot.progressMs = 1'000;
    snapshot.durationMs = 100'000;
    return snapshot;
}

TEST(DesktopWindowHost, ShowsTheDemoHostAndFollowsClicksSnapshotsAndTheHostQuitting) {
    DesktopSession session;
    auto host = session.start(demoHost, {"demo"}, "host.log");
    auto window = session.start(widgets, {"run", "--family", "systemMedium", "--position",
                                          std::to_string(windowX) + "," + std::to_string(windowY)},
                                "widgets.log");

    ASSERT_TRUE(waitUntil([&] { return shows(session, "symbol", "pause.fill") && shows(session, "isHostActive", "true"); }, 15s))
        << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "title"), "Northern Lights");

    // The picture is on the screen: the window's area is drawn, the desktop around it is not.
    std::filesystem::path screenshot = session.scratch() / "desktop.png";
    ASSERT_EQ(session.shell("import -display " + session.display() + " -window root '" + screenshot.string() + "'"), 0);
    std::printf("screenshot: %s\n", screenshot.c_str());
    EXPECT_GT(meanBrightness(session, screenshot, "300x120+60+60"), 0.08);
    EXPECT_LT(meanBrightness(session, screenshot, "200x200+700+500"), 0.01);

    // While playing only the live elements move, once a second; the entry is not drawn again.
    std::string before = firstWindow(session);
    std::this_thread::sleep_for(2500ms);
    std::string after = firstWindow(session);
    long liveRedraws = std::stol(jsonField(after, "liveRedraws")) - std::stol(jsonField(before, "liveRedraws"));
    EXPECT_GE(liveRedraws, 2);
    EXPECT_LE(liveRedraws, 3);
    EXPECT_EQ(jsonField(after, "renders"), jsonField(before, "renders"));

    // A click on play/pause queues the command; the host carries it out and the symbol changes.
    std::optional<std::pair<int, int>> playPause = buttonCentre(firstWindow(session), "Play or Pause");
    ASSERT_TRUE(playPause) << firstWindow(session);
    ASSERT_EQ(session.shell("xdotool mousemove " + std::to_string(playPause->first) + " " +
                            std::to_string(playPause->second) + " click 1"),
              0);
    // The way there passes through both processes and the store; its time is printed, not bounded
    // tightly (a loaded machine takes longer, and speed is for the benchmarks).
    std::optional<std::chrono::milliseconds> toggled = waitUntil([&] { return shows(session, "symbol", "play.fill"); }, 10s);
    EXPECT_TRUE(toggled) << "the play symbol did not show: " << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "state"), "paused");
    EXPECT_TRUE(loadPendingCommands(sharedDefaults()).empty()) << "the host took the command";

    // Paused, nothing runs.
    before = firstWindow(session);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(jsonField(firstWindow(session), "liveRedraws"), jsonField(before, "liveRedraws"));

    // With the window focused, Space plays again.
    std::string windowId = jsonField(firstWindow(session), "x11Window");
    ASSERT_EQ(session.shell("xdotool windowfocus --sync " + windowId + " key space"), 0);
    EXPECT_TRUE(waitUntil([&] { return shows(session, "symbol", "pause.fill"); }, 10s)) << firstWindow(session);

    // A snapshot written into the store shows without any reload call.
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Written by the test")));
    std::optional<std::chrono::milliseconds> snapshotShown =
        waitUntil([&] { return shows(session, "title", "Written by the test"); }, 5s, 5ms);
    EXPECT_TRUE(snapshotShown) << firstWindow(session);

    // The host quits without a word: once its heartbeat is older than 12 s the widget says so.
    host->signal(SIGKILL);
    std::optional<std::chrono::milliseconds> notRunning =
        waitUntil([&] { return shows(session, "isHostActive", "false"); }, 18s, 100ms);
    EXPECT_TRUE(notRunning) << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "symbol"), "") << "the not-running screen has no controls";
    std::printf("click to symbol %lld ms, snapshot to picture %lld ms, host killed to not-running %lld ms\n",
                static_cast<long long>(toggled.value_or(-1ms).count()), static_cast<long long>(snapshotShown.value_or(-1ms).count()),
                static_cast<long long>(notRunning.value_or(-1ms).count()));
    EXPECT_TRUE(window->running());
}

TEST(DesktopWindowHost, AClickWhoseCommandCannotBeQueuedShowsTheNotSentSignForAMoment) {
    DesktopSession session;
    // A host that counts as active (its heartbeat an hour ahead) and a snapshot with controls, but
    // a shared suite that is no database: a press would go where the host never reads.
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Cannot be sent")));
    ASSERT_TRUE(host::writeHeartbeat(platform::Date::fromSecondsSince1970(platform::now().secondsSince1970() + 3600)));
    std::ofstream(session.home().sharedDefaultsFile(), std::ios::trunc) << "not a defaults database";

    auto window = session.start(widgets, {"run", "--family", "systemMedium", "--position",
                                          std::to_string(windowX) + "," + std::to_string(windowY)},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "title", "Cannot be sent") && shows(session, "isHostActive", "true"); }, 15s))
        << firstWindow(session);
    auto notSent = [&] {
        std::string description = firstWindow(session);
        std::size_t at = description.find("\"name\":\"Play or Pause\"");
        return at == std::string::npos ? std::string() : jsonField(description, "notSent", at);
    };
    EXPECT_EQ(notSent(), "false");

    std::optional<std::pair<int, int>> playPause = buttonCentre(firstWindow(session), "Play or Pause");
    ASSERT_TRUE(playPause) << firstWindow(session);
    ASSERT_EQ(session.shell("xdotool mousemove " + std::to_string(playPause->first) + " " +
                            std::to_string(playPause->second) + " click 1"),
              0);
    EXPECT_TRUE(waitUntil([&] { return notSent() == "true"; }, 2s)) << firstWindow(session);
    // Only the pressed button carries the sign.
    std::string description = firstWindow(session);
    std::size_t first = description.find("\"notSent\":true");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(description.find("\"notSent\":true", first + 1), std::string::npos) << description;
    EXPECT_TRUE(waitUntil([&] { return notSent() == "false"; }, 6s)) << "the sign stays: " << firstWindow(session);
}

// Copies the built bundle, so that the test can replace it under the running process.
std::filesystem::path copyBundle(const std::filesystem::path& into) {
    std::filesystem::path bundle = widgets.parent_path().parent_path().parent_path();
    std::filesystem::path copy = into / bundle.filename();
    std::filesystem::copy(bundle, copy, std::filesystem::copy_options::recursive);
    return copy;
}

void setBuildNumber(const std::filesystem::path& bundle, const std::string& build) {
    std::filesystem::path plist = bundle / "Contents" / "Info.plist";
    std::ifstream in(plist);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    std::string key = "<key>CFBundleVersion</key>";
    std::size_t at = content.find("<string>", content.find(key));
    std::size_t end = content.find("</string>", at);
    content.replace(at + 8, end - at - 8, build);
    std::ofstream(plist, std::ios::trunc) << content;
}

TEST(DesktopWindowHost, AHostThatStopsBeatingIsShownNotRunningAndAReplacedBundleEndsTheProcess) {
    DesktopSession session;
    // A host that writes but owns no bus name: its liveness is the heartbeat alone.
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Quiet host")));
    Date heartbeat = platform::now();
    ASSERT_TRUE(host::writeHeartbeat(heartbeat));

    std::filesystem::path bundle = copyBundle(session.scratch());
    auto window = session.start(bundle / "Contents" / "MacOS" / "orvel-widgets", {"run", "--family", "systemSmall"},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "title", "Quiet host") && shows(session, "isHostActive", "true"); }, 10s))
        << firstWindow(session);

    // Nothing in the store changes when the heartbeat runs out, and an active entry's reload date
    // is 300 s away: the window asks again when the heartbeat leaves its 12 s window.
    std::this_thread::sleep_for(std::chrono::duration<double>(heartbeat.addingSeconds(10).secondsSince(platform::now())));
    EXPECT_EQ(jsonField(firstWindow(session), "isHostActive"), "true") << "the heartbeat still holds";
    ASSERT_TRUE(waitUntil([&] { return shows(session, "isHostActive", "false"); }, 6s, 50ms)) << firstWindow(session);
    double shownAfter = platform::now().secondsSince(heartbeat);
    std::printf("not-running screen %.2f s after the last heartbeat\n", shownAfter);
    EXPECT_LT(shownAfter, 15.0) << "a generous bound around 12 s; the printed time is the measure";
    EXPECT_EQ(jsonField(firstWindow(session), "symbol"), "") << "the not-running screen has no controls";

    // A heartbeat brings the host back, for 12 s again.
    heartbeat = platform::now();
    ASSERT_TRUE(host::writeHeartbeat(heartbeat));
    EXPECT_TRUE(waitUntil([&] { return shows(session, "isHostActive", "true"); }, 5s)) << firstWindow(session);
    EXPECT_TRUE(waitUntil([&] { return shows(session, "isHostActive", "false"); }, 16s, 50ms)) << firstWindow(session);
    EXPECT_GE(platform::now().secondsSince(heartbeat), 12.0);

    // Moved by the user (here by the X server, there is no window manager): the place is kept.
    std::string windowId = jsonField(firstWindow(session), "x11Window");
    ASSERT_EQ(session.shell("xdotool windowmove " + windowId + " 300 200"), 0);
    EXPECT_TRUE(waitUntil([] {
        return platform::DefaultsSuite::standard().stringForKey("desktop.windowPosition.systemSmall") == "300,200";
    }, 3s)) << platform::DefaultsSuite::standard().stringForKey("desktop.windowPosition.systemSmall").value_or("(none)");

    // An update replaces the bundle: the next timeline request ends the process with status 0.
    setBuildNumber(bundle, "9999");
    session.reloadAllTimelines();
    EXPECT_EQ(window->waitForExit(5s), 0);
    std::ifstream log(session.scratch() / "widgets.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("exiting stale widget process"), std::string::npos) << text.str();
}

long timelineRequests(const DesktopSession& session) {
    std::string requests = jsonField(firstWindow(session), "timelineRequests");
    return requests.empty() ? -1 : std::stol(requests);
}

// Reload calls as a hostile client sends them: no reply wanted, as fast as the bus takes them.
void floodReloadCalls(int count) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    platform::WidgetCenterAddress address = platform::widgetCenterAddress(platform::extensionBundleIdentifier);
    for (int index = 0; index < count; ++index) {
        GDBusMessage* message = g_dbus_message_new_method_call(address.busName.c_str(), address.objectPath.c_str(),
                                                               address.interfaceName.c_str(), "ReloadAllTimelines");
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
        g_dbus_connection_send_message(bus, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(message);
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

TEST(DesktopWindowHost, AFloodOfReloadCallsCostsAFewRequestsAndDescribeStillAnswers) {
    DesktopSession session;
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Flooded")));
    auto window = session.start(widgets, {"run", "--family", "systemSmall", "--family", "systemMedium", "--family",
                                          "systemLarge"},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "title", "Flooded"); }, 10s)) << firstWindow(session);
    std::this_thread::sleep_for(300ms);
    long before = timelineRequests(session);
    EXPECT_EQ(before, 1) << "one request serves all three windows";

    auto started = std::chrono::steady_clock::now();
    // dbus-send, one process a call, alongside a client that sends ten thousand at once.
    auto shellFlood = session.start("/bin/sh", {"-c", "i=0; while [ $i -lt 300 ]; do dbus-send --session --type=method_call "
                                                      "--dest=" + std::string(platform::extensionBundleIdentifier) +
                                                      " " + platform::widgetCenterAddress(platform::extensionBundleIdentifier).objectPath +
                                                      " " + platform::widgetCenterAddress(platform::extensionBundleIdentifier).interfaceName +
                                                      ".ReloadAllTimelines; i=$((i+1)); done"},
                                    "flood.log");
    floodReloadCalls(10'000);
    int answered = 0;
    while (shellFlood->running()) {
        if (session.describeWidgets()) ++answered;
        else ADD_FAILURE() << "Describe did not answer within 2 s during the flood";
        std::this_thread::sleep_for(50ms);
    }
    // The last call still counts: its request runs after the flood.
    ASSERT_TRUE(host::writeHeartbeat());
    std::this_thread::sleep_for(500ms);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long made = timelineRequests(session) - before;
    std::printf("%.1f s of reload calls (10300): %ld timeline requests, Describe answered %d times\n", seconds, made,
                answered);
    EXPECT_GE(made, 1);
    // Requests run one at a time and start at most every 100 ms.
    EXPECT_LE(made, static_cast<long>(seconds * 10) + 3);
    EXPECT_TRUE(window->running());
}

TEST(DesktopWindowHost, StoreChangesAreSeenAfterTheContainerOrTheSuitesFolderIsMadeAgain) {
    DesktopSession session;
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Before")));
    auto window = session.start(widgets, {"run", "--family", "systemMedium"}, "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "title", "Before"); }, 10s)) << firstWindow(session);
    // A host shown active is asked again only when its heartbeat runs out, 12 s from now: until
    // then only the store watch can bring what follows to the screen.
    ASSERT_TRUE(host::writeHeartbeat());
    ASSERT_TRUE(waitUntil([&] { return shows(session, "isHostActive", "true"); }, 3s)) << firstWindow(session);

    std::optional<std::filesystem::path> container = sharedContainerURL();
    ASSERT_TRUE(container);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(session.shell("rm -rf '" + container->string() + "' && mkdir -m 700 '" + container->string() + "'"), 0);
        std::string title = "Container made again, round " + std::to_string(round);
        // The file alone, as a host writes it: the suite does not change.
        ASSERT_TRUE(platform::writeFileAtomically(*container / std::string(snapshotFileName),
                                                  *encodePlaybackSnapshot(probeSnapshot(title))));
        EXPECT_TRUE(waitUntil([&] { return shows(session, "title", title); }, 3s)) << firstWindow(session);
    }

    // Without the container's file, the suite's copy is read: its folder removed and made again.
    std::filesystem::remove_all(*container);
    std::filesystem::path suiteFolder = sharedDefaults().file().parent_path();
    ASSERT_FALSE(suiteFolder.empty());
    ASSERT_EQ(session.shell("rm -rf '" + suiteFolder.string() + "' && mkdir -m 700 '" + suiteFolder.string() + "'"), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(sharedDefaults().setObject(snapshotDefaultsKey, *encodePlaybackSnapshot(probeSnapshot("Suite made again"))));
    EXPECT_TRUE(waitUntil([&] { return shows(session, "title", "Suite made again"); }, 3s)) << firstWindow(session);
}

// Holds the suite's write lock until released: every writer waits for it, readers of the
// write-ahead log go on. (An exclusive locking mode, which would shut readers out too, cannot be
// had at all while the widget and the host keep their reading connections open.)
struct LockedSuite {
    std::unique_ptr<BackgroundProcess> holder;
    std::filesystem::path release;

    LockedSuite(const DesktopSession& session, std::chrono::seconds longest) {
        std::filesystem::path output = session.scratch() / "lock.log";
        release = session.scratch() / "release";
        // The mark is joined by SQLite, so that no error message ("database is locked") can pass for it.
        std::string script = "(echo '.timeout 5000'; echo \"BEGIN EXCLUSIVE; "
                             "SELECT 'write lock' || ' held';\"; i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt " +
                             std::to_string(longest.count() * 10) + " ]; do sleep 0.1; i=$((i+1)); done; echo 'COMMIT;') "
                             "| sqlite3 '" + sharedDefaults().file().string() + "'";
        holder = session.start("/bin/sh", {"-c", script}, "lock.log");
        EXPECT_TRUE(waitUntil([&] {
            std::ifstream in(output);
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find("write lock held") != std::string::npos;
        }, 10s)) << "sqlite3 did not take the lock";
    }
    void unlock() {
        std::ofstream{release};
        holder->waitForExit(5s);
    }
};

TEST(DesktopWindowHost, ALockedStoreNeitherFreezesTheWindowNorLosesAClick) {
    DesktopSession session;
    auto host = session.start(demoHost, {"demo"}, "host.log");
    auto window = session.start(widgets, {"run", "--family", "systemMedium", "--position",
                                          std::to_string(windowX) + "," + std::to_string(windowY)},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "symbol", "pause.fill"); }, 15s)) << firstWindow(session);
    std::optional<std::pair<int, int>> playPause = buttonCentre(firstWindow(session), "Play or Pause");
    ASSERT_TRUE(playPause) << firstWindow(session);

    // The click's enqueue now waits for the lock, off the main loop, and so does the host's drain.
    LockedSuite lock(session, 20s);
    session.reloadAllTimelines();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(session.shell("xdotool mousemove " + std::to_string(playPause->first) + " " +
                            std::to_string(playPause->second) + " click 1"),
              0);
    for (int look = 0; look < 10; ++look) {
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(session.describeWidgets()) << "Describe did not answer while the store was locked";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(jsonField(firstWindow(session), "symbol"), "pause.fill") << "nothing could be queued yet";

    // Once the lock goes the click is queued, the host carries it out, and the window shows it.
    lock.unlock();
    EXPECT_TRUE(waitUntil([&] { return shows(session, "symbol", "play.fill"); }, 15s)) << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "state"), "paused");
    EXPECT_TRUE(window->running());
}

}  // namespace
}  // namespace orvel::testing
