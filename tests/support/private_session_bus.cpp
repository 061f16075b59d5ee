/*
 * Runs dbus-daemon as a child process on a configuration written to a temporary directory, and
 * points DBUS_SESSION_BUS_ADDRESS at it. The constructor blocks until the daemon has printed its
 * address, so clients can connect once it returns. connect opens separate connections, and ownName
 * requests a name on one, so that a NameOwner plays another program on the bus. daemon_ is above
 * zero while there is a process to signal and reap; after stop it is -1, and stop, pause and
 * resume do nothing.
 */
#include "support/private_session_bus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace orvel::testing {

namespace {

// Ends the whole program: a test that carried on would talk to whatever bus the environment
// already names.
[[noreturn]] void failSetUp(const char* what) {
    std::fprintf(stderr, "PrivateSessionBus: %s\n", what);
    std::abort();
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    auto config = directory_.path() / "session.conf";
    {
        // The enclosing scope closes the stream, so the configuration is on disk before the daemon
        // starts reading it.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir="
            << directory_.path().string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) failSetUp("pipe failed");
    daemon_ = ::fork();
    if (daemon_ < 0) failSetUp("fork failed");
    if (daemon_ == 0) {
        // A group of its own: ctest may run the test in an orphaned process group, and a process of
        // that group ending while the daemon is paused would make the kernel send the whole group
        // SIGHUP and SIGCONT, waking the daemon mid-test.
        ::setpgid(0, 0);
        ::dup2(addressPipe[1], 3);
        // Keeps the daemon off the test's own standard input.
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        std::string configArgument = "--config-file=" + config.string();
        ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--nopidfile",
                 "--print-address=3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(addressPipe[1]);
    std::string address;
    char buffer[512];
    // The address may arrive in pieces, so reading goes on to the newline. Waiting for end of file
    // instead would hang, because the running daemon keeps its end open.
    for (;;) {
        ssize_t count = ::read(addressPipe[0], buffer, sizeof buffer);
        if (count <= 0) break;
        address.append(buffer, static_cast<std::size_t>(count));
        if (address.find('\n') != std::string::npos) break;
    }
    ::close(addressPipe[0]);
    if (auto newline = address.find('\n'); newline != std::string::npos) address.resize(newline);
    // If execlp fails, the child exits, the pipe closes and no text arrives. stop() reaps the
    // child here because abort runs no destructors.
    if (address.empty()) {
        stop();
        failSetUp("dbus-daemon printed no address");
    }
    address_ = address;
    environment_.set("DBUS_SESSION_BUS_ADDRESS", address_);
}

// Stopping comes before the members are destroyed, so the directory with the socket outlives the
// daemon.
PrivateSessionBus::~PrivateSessionBus() { stop(); }

void PrivateSessionBus::stop() {
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGTERM);
    ::kill(daemon_, SIGCONT);  // a paused daemon acts on the SIGTERM only once it runs again
    int status = 0;
    while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid is free for reuse once reaped, so it must not be signalled again.
    daemon_ = -1;
}

void PrivateSessionBus::pause() {
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGSTOP);
    // The signal takes effect asynchronously; wait until the daemon is seen stopped.
    siginfo_t information{};
    // WSTOPPED waits for the stop, not for an exit, and WNOWAIT leaves that state unconsumed.
    // Requests sent after pause returns therefore stay unanswered until resume.
    while (::waitid(P_PID, static_cast<id_t>(daemon_), &information, WSTOPPED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

void PrivateSessionBus::resume() {
    if (daemon_ > 0) ::kill(daemon_, SIGCONT);
}

GDBusConnection* PrivateSessionBus::connect() const {
    GError* error = nullptr;
    // The message bus flag makes GDBus send the initial Hello, without which the daemon accepts no
    // other call. This connection is separate from the shared one that g_bus_get_sync returns.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "PrivateSessionBus: %s\n", error ? error->message : "cannot connect");
        g_clear_error(&error);
        return nullptr;
    }
    // With exit-on-close set, GDBus would end the test program as soon as stop() takes the bus
    // away.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

std::unique_ptr<PrivateSessionBus::NameOwner> PrivateSessionBus::ownName(std::string_view name) const {
    GDBusConnection* connection = connect();
    if (!connection) return nullptr;
    // A string_view need not end in a null character, which the "s" format requires.
    std::string text(name);
    // Without this flag a name already taken would put the connection in a queue, to become owner
    // at some later time. With it the daemon refuses at once and ownName returns null.
    constexpr guint32 doNotQueue = 4;
    constexpr guint32 primaryOwner = 1;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", text.c_str(), doNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    // Stays 0 when the call fails, so a failed call and a refused name share the clean-up below.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    } else {
        std::fprintf(stderr, "PrivateSessionBus: RequestName %s: %s\n", text.c_str(),
                     error ? error->message : "failed");
        g_clear_error(&error);
    }
    if (result != primaryOwner) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        return nullptr;
    }
    // The NameOwner takes over the reference from connect() and drops it in its destructor.
    return std::make_unique<NameOwner>(connection, text);
}

// Errors are ignored, so this also works after the bus has stopped; a paused daemon holds up the
// release for its 5000 ms timeout.
PrivateSessionBus::NameOwner::~NameOwner() {
    // The daemon handles a disconnect asynchronously; an explicit ReleaseName is answered only
    // once the name is gone, so a NameHasOwner right after this sees it released.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", name_.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

}  // namespace orvel::testing
