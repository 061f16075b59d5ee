/*
 * Gives a test its own desktop and the helpers to drive it. Constructing a DesktopSession starts
 * Xvfb, learns its display number through a pipe, sets the display variables and then connects to
 * the private bus. Programs started afterwards inherit that environment through the shared spawn
 * helper and are owned by the caller as BackgroundProcess objects. Tests then poll with waitUntil,
 * read the widget host's JSON over D-Bus and turn a listed button into root-window coordinates.
 */
#include "app/support/desktop_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/bus/widget_center.h"
#include "platform/system/build_identifiers.h"

extern char** environ;

namespace orvel::testing {
namespace {

// Looks the executable up in PATH when its name has no slash, which is how "Xvfb" is found. The
// child gets this process's environment as it stands at the time of the call.
pid_t spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
            posix_spawn_file_actions_t* actions) {
    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `words`, so `words` must be complete before this loop and
    // outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, executable.c_str(), actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + executable.string());
    }
    return pid;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so descriptor 1 is already the log when 2 is
    // made a copy of it. Both streams then share one file offset, and O_APPEND keeps what an
    // earlier process wrote to the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_ = spawn(executable, arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
    // Once reaped, the pid may belong to another process, so it must not be killed. Otherwise the
    // wait after SIGKILL leaves no zombie behind.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void BackgroundProcess::signal(int number) const {
    if (!reaped_) kill(pid_, number);
}

// Polls without blocking: waitpid with WNOHANG gives 0 while the child runs and its pid once it
// has ended. That call also reaps the child, so `reaped_` is set here and later calls answer from
// it. After death by a signal `status_` stays empty.
bool BackgroundProcess::running() {
    if (reaped_) return false;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        reaped_ = true;
        if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
        return false;
    }
    return true;
}

// The polling in running() collects the status. It is kept, so asking again after the exit returns
// the same value at once.
std::optional<int> BackgroundProcess::waitForExit(std::chrono::milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    return status_;
}

DesktopSession::DesktopSession() : home_(TemporaryXdgHome::Container::none) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child closes its copy of the read end and inherits the write end, whose number is passed
    // to -displayfd.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Xvfb picks a free display number itself and writes it to the descriptor.
    xvfb_ = spawn("Xvfb", {"-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  &actions);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end must go before reading: while it is open, the loop below would
    // never see end of file if Xvfb died without writing a number.
    close(pipeEnds[1]);
    std::string number;
    char character = 0;
    while (read(pipeEnds[0], &character, 1) == 1 && character != '\n') number += character;
    close(pipeEnds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    // For example, "99" and a newline on the pipe give 99, and display() then returns ":99".
    displayNumber_ = std::stoi(number);
    display_.set("DISPLAY", display());
    // Without a Wayland display and with GDK held to x11, GTK programs open their windows on this
    // Xvfb. NO_AT_BRIDGE keeps them from starting the accessibility bridge.
    display_.set("WAYLAND_DISPLAY", std::nullopt);
    display_.set("GDK_BACKEND", std::string("x11"));
    display_.set("NO_AT_BRIDGE", std::string("1"));
    connection_ = bus_.connect();
}

// The body runs before the members are destroyed, so the connection is released while `bus_` still
// exists. SIGTERM lets Xvfb remove its lock file and socket, and the wait reaps it.
DesktopSession::~DesktopSession() {
    if (connection_) g_object_unref(connection_);
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
    }
}

std::unique_ptr<BackgroundProcess> DesktopSession::start(const std::filesystem::path& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const std::string& logName) const {
    return std::make_unique<BackgroundProcess>(executable, arguments, scratch() / logName);
}

std::optional<std::string> DesktopSession::describeWidgets() const {
    platform::WidgetCenterAddress address = platform::widgetCenterAddress(platform::extensionBundleIdentifier);
    std::string interfaceName = std::string(platform::extensionBundleIdentifier) + ".WidgetHost";
    // NO_AUTO_START keeps the call from launching a host. An absent owner, an error, a reply of
    // another type or 2000 ms of silence all come back as null.
    GVariant* reply = g_dbus_connection_call_sync(connection_, address.busName.c_str(), address.objectPath.c_str(),
                                                  interfaceName.c_str(), "Describe", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (!reply) return std::nullopt;
    const gchar* text = nullptr;
    // "&s" borrows the text from the reply, so it is copied before the reply is released.
    g_variant_get(reply, "(&s)", &text);
    std::string result(text);
    g_variant_unref(reply);
    return result;
}

// Blocks until the host answers or 2000 ms pass; a failed call is ignored.
void DesktopSession::reloadAllTimelines() const {
    platform::WidgetCenterAddress address = platform::widgetCenterAddress(platform::extensionBundleIdentifier);
    GVariant* reply = g_dbus_connection_call_sync(connection_, address.busName.c_str(), address.objectPath.c_str(),
                                                  address.interfaceName.c_str(), "ReloadAllTimelines", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

int DesktopSession::shell(const std::string& command) const {
    int status = std::system(command.c_str());
    // A command ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tests the condition before the clock, so it runs at least once even with a zero timeout. The
// steady clock keeps changes of the system time out of the measurement.
std::optional<std::chrono::milliseconds> waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                                   std::chrono::milliseconds interval) {
    auto start = std::chrono::steady_clock::now();
    while (true) {
        if (condition()) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        }
        if (std::chrono::steady_clock::now() - start > timeout) return std::nullopt;
        std::this_thread::sleep_for(interval);
    }
}

// A plain text search, not a parser: it needs compact JSON with no space after the colon. In
// {"x":12.5,"y":3} the key "x" matches up to the colon, and the value runs to the comma, giving
// "12.5".
std::string jsonField(const std::string& json, const std::string& key, std::size_t from) {
    std::string marker = "\"" + key + "\":";
    std::size_t at = json.find(marker, from);
    if (at == std::string::npos) return {};
    at += marker.size();
    if (at < json.size() && json[at] == '"') {
        std::size_t end = json.find('"', at + 1);
        return json.substr(at + 1, end - at - 1);
    }
    std::size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end - at);
}

std::string firstWindow(const DesktopSession& session) { return session.describeWidgets().value_or(""); }

// The fields are searched from the name onwards, so the description must list x, y, width and
// height after it. std::stod throws if one of them is not found.
std::optional<ListedButtonFrame> listedButtonFrame(const std::string& description, const std::string& name) {
    std::size_t at = description.find("\"name\":\"" + name + "\"");
    if (at == std::string::npos) return std::nullopt;
    return ListedButtonFrame{std::stod(jsonField(description, "x", at)), std::stod(jsonField(description, "y", at)),
                             std::stod(jsonField(description, "width", at)),
                             std::stod(jsonField(description, "height", at))};
}

std::optional<std::pair<int, int>> buttonCentre(const std::string& description, const std::string& name, int windowX,
                                                int windowY) {
    std::optional<ListedButtonFrame> frame = listedButtonFrame(description, name);
    if (!frame) return std::nullopt;
    // The offset inside the window is cut to whole pixels before the window's position is added: x
    // 10.5 and width 20 give 20, and with windowX 100 the result is 120.
    return std::pair{windowX + static_cast<int>(frame->x + frame->width / 2),
                     windowY + static_cast<int>(frame->y + frame->height / 2)};
}

}  // namespace orvel::testing
