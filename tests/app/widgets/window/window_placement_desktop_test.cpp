// Where `run` puts its windows on a real desktop: Xvfb for X11, and sway's headless backend for
// a Wayland compositor with layer-shell, whose output can change its scale under the windows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/desktop_session.h"
#include "support/environment.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::filesystem::path widgets = ORVEL_WIDGETS_EXECUTABLE;

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    return text;
}

std::vector<std::string> windowIds(const DesktopSession& session) {
    std::vector<std::string> ids;
    Json described = Json::parse(session.describeWidgets().value_or("{}"), nullptr, false);
    if (described.is_discarded() || !described.contains("windows")) return ids;
    for (const Json& window : described["windows"]) ids.push_back(std::to_string(window.value("x11Window", 0ull)));
    return ids;
}

// "X,Y" of an X11 window's top-left corner on the root window.
std::string rootPosition(const std::string& windowId) {
    std::string text = output("xwininfo -id " + windowId);
    auto field = [&](const std::string& name) {
        std::size_t at = text.find(name);
        return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(text.c_str() + at + name.size()));
    };
    return field("Absolute upper-left X:") + "," + field("Absolute upper-left Y:");
}

TEST(WindowPlacementOnTheDesktop, X11WindowsWithoutAPositionGoSideBySideFromTheCorner) {
    DesktopSession session;
    auto window = session.start(widgets, {"run", "--family", "systemSmall", "--family", "systemMedium", "--family",
                                          "systemExtraLarge"},
                                "widgets.log");
    std::vector<std::string> ids;
    ASSERT_TRUE(waitUntil([&] {
        ids = windowIds(session);
        return ids.size() == 3 && ids[2] != "0";
    }, 15s));
    // 1024 pixels across: the extra-large window (748) does not fit after the other two and
    // starts a second row below the tallest of the first.
    const std::vector<std::string> expected{"16,16", "202,16", "16,202"};
    for (std::size_t index = 0; index < ids.size(); ++index) {
        EXPECT_TRUE(waitUntil([&] { return rootPosition(ids[index]) == expected[index]; }, 3s))
            << "window " << index << " at " << rootPosition(ids[index]);
    }
}

// sway on its headless backend, drawing in software. It will not run as root, so as root it runs
// as nobody, in a runtime folder of its own.
class HeadlessSway {
public:
    HeadlessSway(const DesktopSession& session) {
        char pattern[] = "/tmp/orvel-sway-XXXXXX";
        if (!mkdtemp(pattern)) return;
        runtime_ = pattern;
        std::ofstream(runtime_ / "config") << "output HEADLESS-1 resolution 1280x800 bg #808080 solid_color\n"
                                              "xwayland disable\n";
        std::vector<std::string> arguments{"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + runtime_.string(),
                                           "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
        if (geteuid() == 0) {
            if (chown(runtime_.c_str(), 65534, 65534) != 0 || chown((runtime_ / "config").c_str(), 65534, 65534) != 0) {
                return;
            }
            for (const char* word : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) arguments.push_back(word);
        }
        for (const std::string& word : {std::string("sway"), std::string("-c"), (runtime_ / "config").string()}) {
            arguments.push_back(word);
        }
        process_ = session.start("/usr/bin/env", arguments, "sway.log");
        waitUntil([&] { return !socket("wayland-").empty() && !socket("sway-ipc.").empty(); }, 10s, 50ms);
    }
    ~HeadlessSway() {
        process_.reset();
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    bool running() const { return process_ && !socket("wayland-").empty() && !socket("sway-ipc.").empty(); }
    std::string display() const { return socket("wayland-"); }
    int message(const std::string& command) const {
        return std::system(("SWAYSOCK='" + socket("sway-ipc.") + "' swaymsg '" + command + "' >/dev/null").c_str());
    }
    // Mean brightness (0–1) of an area of the output, in its pixels.
    double brightness(const std::string& geometry) const {
        std::filesystem::path shot = runtime_ / "shot.png";
        if (std::system(("WAYLAND_DISPLAY='" + display() + "' grim '" + shot.string() + "'").c_str()) != 0) return -1;
        return std::atof(output("convert '" + shot.string() + "' -crop " + geometry + " -format '%[fx:mean]' info:").c_str());
    }

private:
    std::string socket(const std::string& prefix) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.find(".lock") == std::string::npos) return entry.path().string();
        }
        return {};
    }
    std::filesystem::path runtime_;
    std::unique_ptr<BackgroundProcess> process_;
};

TEST(WindowPlacementOnTheDesktop, LayerShellWindowsGoSideBySideAndStayOnScreenWhenTheScaleChanges) {
    DesktopSession session;
    HeadlessSway sway(session);
    ASSERT_TRUE(sway.running()) << "sway did not start; see " << (session.scratch() / "sway.log");
    ScopedEnvironment wayland;
    wayland.set("GDK_BACKEND", std::string("wayland"));
    wayland.set("WAYLAND_DISPLAY", sway.display());
    wayland.set("DISPLAY", std::nullopt);
    // The not-running screen: near black on the output's grey.
    auto window = session.start(widgets, {"run", "--family", "systemSmall", "--family", "systemLarge", "--family",
                                          "systemMedium"},
                                "widgets.log");
    ASSERT_TRUE(waitUntil([&] { return windowIds(session).size() == 3; }, 15s));
    auto dark = [&](const std::string& geometry) {
        return waitUntil([&] { return sway.brightness(geometry) < 0.1; }, 5s, 100ms).has_value();
    };
    auto background = [&](const std::string& geometry) {
        return waitUntil([&] { return std::abs(sway.brightness(geometry) - 0.5) < 0.05; }, 5s, 100ms).has_value();
    };
    // At scale 1: small at 16,16, large at 202,16, medium at 582,16, all in one row.
    EXPECT_TRUE(dark("140x140+31+31")) << "small";
    EXPECT_TRUE(dark("330x350+219+31")) << "large";
    EXPECT_TRUE(dark("330x140+599+31")) << "medium";
    EXPECT_TRUE(background("10x100+569+40")) << "the gap between large and medium";
    EXPECT_TRUE(background("200x200+1000+500")) << "the rest of the output";

    // At scale 2 the output is 640 × 400 points: medium no longer fits in the row and goes below,
    // pulled up into the output (16,230 in points, twice that in pixels). Nothing is off screen.
    ASSERT_EQ(sway.message("output HEADLESS-1 scale 2"), 0);
    EXPECT_TRUE(dark("640x280+64+500")) << "medium below";
    EXPECT_TRUE(dark("240x240+64+64")) << "small";
    EXPECT_TRUE(dark("640x640+436+64")) << "large";
    EXPECT_TRUE(background("100x100+1150+100")) << "where medium was";
    EXPECT_TRUE(window->running());
}

}  // namespace
}  // namespace orvel::testing
