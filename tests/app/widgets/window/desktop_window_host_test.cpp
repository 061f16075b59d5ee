// The widget on a real (virtual) desktop: Xvfb, a private bus, the demo host and `orvel-widgets run`.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/support/desktop_session.h"
#include "platform/defaults/defaults_suite.h"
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

std::string firstWindow(const DesktopSession& session) { return session.describeWidgets().value_or(""); }

bool shows(const DesktopSession& session, const std::string& key, const std::string& value) {
    return jsonField(firstWindow(session), key) == value;
}

// The centre of a button the window lists, in root-window pixels.
std::optional<std::pair<int, int>> buttonCentre(const std::string& description, const std::string& name) {
    std::size_t at = description.find("\"name\":\"" + name + "\"");
    if (at == std::string::npos) return std::nullopt;
    double x = std::stod(jsonField(description, "x", at));
    double y = std::stod(jsonField(description, "y", at));
    double width = std::stod(jsonField(description, "width", at));
    double height = std::stod(jsonField(description, "height", at));
    return std::pair{windowX + static_cast<int>(x + width / 2), windowY + static_cast<int>(y + height / 2)};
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
    std::optional<std::chrono::milliseconds> toggled = waitUntil([&] { return shows(session, "symbol", "play.fill"); }, 1s);
    EXPECT_TRUE(toggled) << "the play symbol did not show within 1 s: " << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "state"), "paused");
    EXPECT_TRUE(loadPendingCommands(sharedDefaults()).empty()) << "the host took the command";

    // Paused, nothing runs.
    before = firstWindow(session);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(jsonField(firstWindow(session), "liveRedraws"), jsonField(before, "liveRedraws"));

    // With the window focused, Space plays again.
    std::string windowId = jsonField(firstWindow(session), "x11Window");
    ASSERT_EQ(session.shell("xdotool windowfocus --sync " + windowId + " key space"), 0);
    EXPECT_TRUE(waitUntil([&] { return shows(session, "symbol", "pause.fill"); }, 1s)) << firstWindow(session);

    // A snapshot written into the store shows without any reload call.
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Written by the test")));
    std::optional<std::chrono::milliseconds> snapshotShown =
        waitUntil([&] { return shows(session, "title", "Written by the test"); }, 300ms, 5ms);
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

TEST(DesktopWindowHost, ReloadCallShowsWhatTimeChangedAndAReplacedBundleEndsTheProcess) {
    DesktopSession session;
    // A host that writes but owns no bus name: its liveness is the heartbeat alone.
    ASSERT_TRUE(host::writePlaybackSnapshot(probeSnapshot("Quiet host")));
    Date heartbeat = platform::now();
    ASSERT_TRUE(host::writeHeartbeat(heartbeat));

    std::filesystem::path bundle = copyBundle(session.scratch());
    auto window = session.start(bundle / "Contents" / "MacOS" / "orvel-widgets", {"run", "--family", "systemSmall"},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return shows(session, "title", "Quiet host") && shows(session, "isHostActive", "true"); }, 15s))
        << firstWindow(session);

    // Nothing in the store changes when the heartbeat runs out, and an active entry is not
    // reloaded for 300 s: only the reload call can bring the not-running screen now.
    std::this_thread::sleep_for(std::chrono::duration<double>(heartbeat.addingSeconds(12.3).secondsSince(platform::now())));
    EXPECT_EQ(jsonField(firstWindow(session), "isHostActive"), "true");
    session.reloadAllTimelines();
    EXPECT_TRUE(waitUntil([&] { return shows(session, "isHostActive", "false"); }, 300ms, 5ms)) << firstWindow(session);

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

}  // namespace
}  // namespace orvel::testing
