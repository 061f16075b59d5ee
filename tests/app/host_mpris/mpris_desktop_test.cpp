// End to end on a virtual desktop: mpv, the bridge and the widget's window; a click in the window
// changes mpv's track, and the window shows it.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/host_mpris/mpris_test_media.h"
#include "app/support/desktop_session.h"
#include "support/child_process.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int windowX = 40;
constexpr int windowY = 40;

// The fixed window position turns the button's place inside the window into screen coordinates,
// which xdotool's mousemove needs.
std::optional<std::pair<int, int>> buttonCentre(const std::string& description, const std::string& name) {
    return testing::buttonCentre(description, name, windowX, windowY);
}

std::string mpvTitle() {
    // playerctl ends its output with a newline, which has to go before the comparison with a
    // title. Empty output gives an empty title, so a waiting caller just asks again.
    std::string title = runChildProcess("/usr/bin/playerctl", {"--player=mpv", "metadata", "title"}).standardOutput;
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

TEST(MprisDesktop, AClickOnNextChangesThePlayersTrackAndTheWindowShowsIt) {
    DesktopSession session;
    makeTracks(session.scratch());
    // Two files are queued so that Next has somewhere to go. The null audio output lets mpv play
    // without a sound device.
    auto mpv = session.start("/usr/bin/mpv",
                             {"--no-config", "--no-video", "--ao=null", "--idle=yes", "--script=/usr/lib/mpv-mpris/mpris.so",
                              (session.scratch() / "track1.mp3").string(), (session.scratch() / "track2.mp3").string()},
                             "mpv.log");
    // Waiting here makes sure mpv answers on the bus with its first track before the bridge
    // starts.
    ASSERT_TRUE(waitUntil([] { return mpvTitle() == "Song 1"; }, 10s));
    auto bridge = session.start(ORVEL_HOST_EXECUTABLE, {"mpris"}, "bridge.log");
    auto window = session.start(ORVEL_WIDGETS_EXECUTABLE, {"run", "--family", "systemMedium", "--position",
                                                           std::to_string(windowX) + "," + std::to_string(windowY)},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return jsonField(firstWindow(session), "title") == "Song 1"; }, 15s)) << firstWindow(session);
    EXPECT_EQ(jsonField(firstWindow(session), "isHostActive"), "true");

    std::optional<std::pair<int, int>> next = buttonCentre(firstWindow(session), "Next Track");
    ASSERT_TRUE(next) << firstWindow(session);
    ASSERT_EQ(session.shell("xdotool mousemove " + std::to_string(next->first) + " " + std::to_string(next->second) + " click 1"), 0);
    // mpv is asked before the window, so a failure tells a lost click from a title that didn't
    // come back.
    EXPECT_TRUE(waitUntil([] { return mpvTitle() == "Song 2"; }, 10s)) << "mpv went to the next track";
    std::optional<std::chrono::milliseconds> shown =
        waitUntil([&] { return jsonField(firstWindow(session), "title") == "Song 2"; }, 10s);
    // An expectation, not an assertion: after a timeout the screenshot is still taken, and the
    // empty duration prints as -1 ms.
    EXPECT_TRUE(shown) << firstWindow(session);

    std::filesystem::path screenshot = session.scratch() / "mpris-desktop.png";
    ASSERT_EQ(session.shell("import -display " + session.display() + " -window root '" + screenshot.string() + "'"), 0);
    std::printf("screenshot: %s; click to new title %lld ms\n", screenshot.c_str(),
                static_cast<long long>(shown.value_or(-1ms).count()));
    EXPECT_TRUE(window->running());
}

}  // namespace
}  // namespace orvel::testing
