#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/private_session_bus.h"
#include "support/temporary_directory.h"
#include "support/xdg_home.h"

typedef struct _GDBusConnection GDBusConnection;

// A desktop for one test: a temporary XDG home, a private session bus and an Xvfb server on a
// display number it picks itself, plus the programs the test starts on it.
namespace orvel::testing {

// A program running in the background until stopped; killed (SIGKILL) at destruction.
class BackgroundProcess {
public:
    BackgroundProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      const std::filesystem::path& logFile);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // The exit status once the process has ended within `timeout`; nothing if it is still running
    // or ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<int> status_;
};

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();

    const TemporaryXdgHome& home() const { return home_; }
    const PrivateSessionBus& bus() const { return bus_; }
    const std::filesystem::path& scratch() const { return scratch_.path(); }
    std::string display() const { return std::string(":").append(std::to_string(displayNumber_)); }

    std::unique_ptr<BackgroundProcess> start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                             const std::string& logName) const;

    // The widget host's Describe call: a JSON text, or nothing while nobody answers.
    std::optional<std::string> describeWidgets() const;
    void reloadAllTimelines() const;

    // Runs a command line on this display; its exit status.
    int shell(const std::string& command) const;

private:
    TemporaryXdgHome home_;
    PrivateSessionBus bus_;
    TemporaryDirectory scratch_;
    ScopedEnvironment display_;
    GDBusConnection* connection_ = nullptr;
    pid_t xvfb_ = -1;
    int displayNumber_ = -1;
};

// Polls `condition` until it holds or `timeout` passes; the time it took, or nothing.
std::optional<std::chrono::milliseconds> waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                                   std::chrono::milliseconds interval = std::chrono::milliseconds(20));

// The text value of "key" in the first object of the JSON that has it ("" when absent); numbers too.
std::string jsonField(const std::string& json, const std::string& key, std::size_t from = 0);

// What Describe tells of the windows now ("" when it does not answer).
std::string firstWindow(const DesktopSession& session);

// The frame, in the window's own pixels, of a button the description lists by name.
struct ListedButtonFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
std::optional<ListedButtonFrame> listedButtonFrame(const std::string& description, const std::string& name);

// The centre of a listed button in root-window pixels, for a window placed at (windowX, windowY).
std::optional<std::pair<int, int>> buttonCentre(const std::string& description, const std::string& name, int windowX,
                                                int windowY);

}  // namespace orvel::testing
