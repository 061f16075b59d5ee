// What a screen reader and a keyboard user meet: the widget on Xvfb with the real accessibility
// bus (at-spi), read back with pyatspi the way Orca would, and keys sent with xdotool.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <cstdio>
#include <algorithm>
#include <thread>
#include <string>
#include <vector>

#include "app/support/desktop_session.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/command_queue.h"
#include "shared/host_application.h"
#include "shared/shared_store.h"
#include "support/environment.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::filesystem::path widgets = ORVEL_WIDGETS_EXECUTABLE;
const std::filesystem::path probe = std::filesystem::path(ORVEL_SOURCE_DIR) / "tests/app/widgets/window/accessible_tree.py";

struct Element {
    std::string role;
    std::string name;
    std::string description;
    std::vector<std::string> states;
    std::string path;  // the object on the bus
    bool has(const std::string& state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
};

// Every element of the widget's windows, as the accessibility bus reports them.
std::vector<Element> readAccessibleTree() {
    std::vector<Element> elements;
    FILE* pipe = popen(("/usr/bin/python3 '" + probe.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return elements;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        Json parsed = Json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            ADD_FAILURE() << "probe: " << line;
            continue;
        }
        elements.push_back({parsed["role"], parsed["name"], parsed["description"], parsed["states"], parsed.value("path", "")});
    }
    pclose(pipe);
    return elements;
}

std::string focusedName(const std::vector<Element>& elements) {
    std::string focused;
    for (const Element& element : elements) {
        if (element.has("focused")) focused += (focused.empty() ? "" : " + ") + element.name;
    }
    return focused;
}

std::string describe(const std::vector<Element>& elements) {
    std::string text;
    for (const Element& element : elements) {
        text += element.role + " \"" + element.name + "\" (" + element.description + ")";
        for (const std::string& state : element.states) text += " " + state;
        text += "\n";
    }
    return text;
}

// The middle of the top edge of a listed button, 2 px above it: where its focus ring runs.
std::optional<std::pair<int, int>> ringSpot(const std::string& description, const std::string& name) {
    std::optional<ListedButtonFrame> frame = listedButtonFrame(description, name);
    if (!frame) return std::nullopt;
    return std::pair{static_cast<int>(frame->x + frame->width / 2), static_cast<int>(frame->y) - 2};
}

// Mean brightness (0–1) of an area of a screenshot, read back through ImageMagick.
double meanBrightness(const std::filesystem::path& screenshot, const std::string& geometry) {
    std::string command = "convert '" + screenshot.string() + "' -crop " + geometry + " -format '%[fx:mean]' info:";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[64] = {};
    std::size_t length = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    return length ? std::atof(buffer) : -1;
}

PlaybackSnapshot playingSnapshot() {
    PlaybackSnapshot snapshot;
    snapshot.updatedAt = platform::now();
    snapshot.state = PlaybackSnapshot::State::playing;
    snapshot.title = "Velvet Engine";
    snapshot.artist = "Night Shift Club";
    snapshot.album = "After Hours";
    snapshot.progressMs = 10'000;
    snapshot.durationMs = 200'000;
    snapshot.isSaved = true;
    snapshot.device = PlaybackSnapshot::Device{"kitchen", "Kitchen Speaker", "speaker", true, 40};
    snapshot.upNext = {{"q1", "Glass Harbour", "Tidal Rooms", {}, {}, {}}, {"q2", "Paper Moons", "", {}, {}, {}}};
    return snapshot;
}

// A desktop with the accessibility bus: its launcher on the session bus, the bridge left on.
class AccessibleDesktop {
public:
    AccessibleDesktop() {
        bridge_.set("NO_AT_BRIDGE", std::nullopt);
        launcher_ = session_.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"}, "at-spi.log");
    }
    // Asked to end, the launcher takes its bus down with it (killed, it would leave the bus behind).
    ~AccessibleDesktop() {
        launcher_->signal(SIGTERM);
        launcher_->waitForExit(3s);
    }
    AccessibleDesktop(const AccessibleDesktop&) = delete;
    AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;
    DesktopSession& session() { return session_; }

private:
    DesktopSession session_;
    ScopedEnvironment bridge_;
    std::unique_ptr<BackgroundProcess> launcher_;
};

TEST(Accessibility, ButtonsSayWhatTheyDoToWhatAndTheKeyboardMovesAndPressesTheFocus) {
    AccessibleDesktop desktop;
    DesktopSession& session = desktop.session();
    // The host "runs" (owns its bus name) but carries nothing out: the presses stay in the store.
    auto host = session.bus().ownName(platform::hostBundleIdentifier);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host::writePlaybackSnapshot(playingSnapshot()));
    auto window = session.start(widgets, {"run", "--family", "systemExtraLarge", "--position", "0,0"}, "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return jsonField(session.describeWidgets().value_or(""), "title") == "Velvet Engine"; }, 15s));

    std::vector<Element> elements;
    ASSERT_TRUE(waitUntil([&] {
        elements = readAccessibleTree();
        return !elements.empty();
    }, 10s, 200ms)) << "nothing on the accessibility bus";

    struct Expected {
        std::string name;
        std::string role;
        std::string description;
        std::vector<std::string> states;  // held; the others listed below must not be
    };
    const Expected expected[] = {
        {"Open Orvel", "push button", "Open Orvel", {}},
        {"Previous Track", "push button", "Control Spotify Playback", {}},
        {"Pause", "toggle button", "Control Spotify Playback", {"pressed"}},
        {"Next Track", "push button", "Control Spotify Playback", {}},
        {"Remove Velvet Engine from Library", "toggle button", "Control Spotify Playback", {"checkable", "checked"}},
        {"Skip to Glass Harbour by Tidal Rooms", "push button", "Skip to Up Next Track", {}},
        {"Skip to Paper Moons", "push button", "Skip to Up Next Track", {}},
        {"Switch from Kitchen Speaker to the Next Device", "push button", "Control Spotify Playback", {}},
        {"Volume Down on Kitchen Speaker", "push button", "Control Spotify Playback", {}},
        {"Volume Up on Kitchen Speaker", "push button", "Control Spotify Playback", {}},
    };
    for (const Expected& item : expected) {
        SCOPED_TRACE(item.name);
        auto found = std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.name == item.name; });
        ASSERT_NE(found, elements.end()) << describe(elements);
        EXPECT_EQ(found->role, item.role);
        EXPECT_EQ(found->description, item.description);
        EXPECT_TRUE(found->has("focusable") && found->has("enabled"));
        for (std::string state : {"pressed", "checked", "checkable", "focused"}) {
            bool wanted = std::find(item.states.begin(), item.states.end(), state) != item.states.end();
            EXPECT_EQ(found->has(state), wanted) << state;
        }
    }
    for (const Element& element : elements) {
        EXPECT_NE(element.name, "Skip to Up Next Track") << "a row named only by its intent";
    }

    // Tab goes from button to button in reading order, one focused at a time, round to the first.
    std::vector<std::string> buttons;
    for (const Element& element : elements) {
        if (element.has("focusable")) buttons.push_back(element.name);
    }
    std::string windowId = jsonField(session.describeWidgets().value_or(""), "x11Window");
    ASSERT_EQ(session.shell("xdotool windowfocus --sync " + windowId), 0);
    auto key = [&](const std::string& keys) { return session.shell("xdotool key --delay 30 " + keys) == 0; };
    auto focusIs = [&](const std::string& name) {
        return waitUntil([&] { return focusedName(readAccessibleTree()) == name; }, 10s, 50ms).has_value();
    };
    auto screenshot = [&](const std::string& name) {
        std::filesystem::path path = session.scratch() / name;
        EXPECT_EQ(session.shell("import -display " + session.display() + " -window root '" + path.string() + "'"), 0);
        return path;
    };
    // The ring is drawn just outside the focused button's frame (the window is at 0,0, scale 1).
    std::optional<std::pair<int, int>> top = ringSpot(session.describeWidgets().value_or(""), "Next Track");
    ASSERT_TRUE(top);
    const std::string spot = "4x1+" + std::to_string(top->first - 2) + "+" + std::to_string(top->second);
    const double unfocused = meanBrightness(screenshot("unfocused.png"), spot);
    double focused = -1;
    for (std::size_t step = 0; step <= buttons.size(); ++step) {
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(focusIs(buttons[step % buttons.size()])) << "Tab " << step + 1 << ": " << focusedName(readAccessibleTree());
        if (buttons[step % buttons.size()] == "Next Track" && focused < 0) {
            // Drawn at the next frame.
            waitUntil([&] { return (focused = meanBrightness(screenshot("focused.png"), spot)) > 0.85; }, 5s, 50ms);
        }
    }
    std::printf("focus ring spot %s: %.2f unfocused, %.2f focused\n", spot.c_str(), unfocused, focused);
    EXPECT_GT(focused, 0.85);
    EXPECT_GT(focused - unfocused, 0.2);
    ASSERT_TRUE(key("shift+Tab"));
    EXPECT_TRUE(focusIs(buttons.back())) << focusedName(readAccessibleTree());

    // Enter presses the focused button: an Up Next row queues its position.
    std::size_t row = std::find(buttons.begin(), buttons.end(), "Skip to Paper Moons") - buttons.begin();
    ASSERT_LT(row, buttons.size());
    for (std::size_t step = 0; step <= row; ++step) ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(focusIs("Skip to Paper Moons"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitUntil([] { return loadPendingCommands(sharedDefaults()).size() == 1; }, 5s));
    OrvelWidgetCommandRequest skip = loadPendingCommands(sharedDefaults()).at(0);
    EXPECT_EQ(skip.command, OrvelWidgetPlaybackCommand::skipToQueueItem);
    EXPECT_EQ(skip.argument, 1);

    // Space presses the focused save toggle; the snapshot flips at once, and the focus stays on
    // the toggle, which now offers the opposite and is no longer checked.
    std::size_t saveToggle = std::find(buttons.begin(), buttons.end(), "Remove Velvet Engine from Library") - buttons.begin();
    ASSERT_LT(saveToggle, row) << "the save toggle comes before the Up Next rows";
    for (std::size_t step = saveToggle; step < row; ++step) ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(focusIs("Remove Velvet Engine from Library"));
    auto pathOf = [](const std::vector<Element>& tree, const std::string& name) {
        auto found = std::find_if(tree.begin(), tree.end(), [&](const Element& e) { return e.name == name; });
        return found == tree.end() ? std::string() : found->path;
    };
    std::vector<Element> before = readAccessibleTree();
    const std::string togglePath = pathOf(before, "Remove Velvet Engine from Library");
    ASSERT_FALSE(togglePath.empty());
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(focusIs("Save Velvet Engine")) << describe(readAccessibleTree());
    // The same buttons in a new frame: a reader keeps the objects it holds, renamed in place.
    std::vector<Element> after = readAccessibleTree();
    EXPECT_EQ(pathOf(after, "Save Velvet Engine"), togglePath);
    EXPECT_EQ(pathOf(after, "Next Track"), pathOf(before, "Next Track"));
    for (const Element& element : after) {
        if (element.name == "Save Velvet Engine") {
            EXPECT_FALSE(element.has("checked"));
        }
    }
    // The snapshot is saved before the command is queued: the new picture may come first.
    ASSERT_TRUE(waitUntil([] { return loadPendingCommands(sharedDefaults()).size() == 2; }, 5s));
    EXPECT_EQ(loadPendingCommands(sharedDefaults()).at(1).command, OrvelWidgetPlaybackCommand::toggleSaved);

    // Escape gives the focus up; Space then plays or pauses as it always has.
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(focusIs(""));
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(waitUntil([] { return loadPendingCommands(sharedDefaults()).size() == 3; }, 5s));
    EXPECT_EQ(loadPendingCommands(sharedDefaults()).at(2).command, OrvelWidgetPlaybackCommand::togglePlayback);
    EXPECT_TRUE(window->running());
}

}  // namespace
}  // namespace orvel::testing
