#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/environment.h"
#include "support/temporary_directory.h"

typedef struct _GDBusConnection GDBusConnection;

namespace orvel::testing {

// A private dbus-daemon for one test, listening on a socket in its own temporary directory,
// with no service files (nothing is ever auto-started). DBUS_SESSION_BUS_ADDRESS points at it
// until destruction, when the daemon is killed and the old value restored; platform::sessionBus()
// reads the variable at each call, so the code under test talks to this bus.
//
//     TemporaryXdgHome home;
//     PrivateSessionBus bus;
//     auto owner = bus.ownName(platform::hostBundleIdentifier);   // the host is "running"
//     EXPECT_TRUE(platform::isApplicationRunning(platform::hostBundleIdentifier));
//     owner.reset();                                               // the host quits
//
// Aborts the test program when dbus-daemon cannot be started.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

    // A connection of its own (not the process's sessionBus()) that owns `name` while the
    // returned handle lives. Null when the name could not be acquired.
    class NameOwner;
    std::unique_ptr<NameOwner> ownName(std::string_view name) const;

    // A new private connection to this bus; the caller unrefs it. Null on failure.
    GDBusConnection* connect() const;

    // Stops the daemon now (for "the bus went away" cases); the destructor then only cleans up.
    void stop();

    // SIGSTOP and SIGCONT: while paused the daemon still accepts connections (the kernel
    // queues them) but reads and answers nothing, like a bus that hangs.
    void pause();
    void resume();

private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
    std::string address_;
    pid_t daemon_ = -1;
};

class PrivateSessionBus::NameOwner {
public:
    NameOwner(GDBusConnection* connection, std::string name) : connection_(connection), name_(std::move(name)) {}
    ~NameOwner();  // releases the name (the bus has dropped it when this returns) and disconnects
    NameOwner(const NameOwner&) = delete;
    NameOwner& operator=(const NameOwner&) = delete;
    GDBusConnection* connection() const { return connection_; }

private:
    GDBusConnection* connection_;
    std::string name_;
};

}  // namespace orvel::testing
