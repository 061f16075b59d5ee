#pragma once
#include <functional>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

// The skeleton both of orvel-host's programs share: owning the host's bus name, the heartbeat,
// and stopping at SIGINT or SIGTERM. It brings no drawing with it, so the MPRIS bridge that
// links it maps no Cairo.
namespace orvel::app {

// The session bus, with the app-group container made; without either, says so on stderr
// ("<program>: no D-Bus session bus; <withoutBus>" or the container's failure) and returns
// null, and the program exits 1.
GDBusConnection* openHostBus(std::string_view withoutBus);

struct HostProgram {
    // Named in the line printed once the name is ours: "<program>: <role> running as <name>; ...".
    std::string_view role;
    // Once the bus name is ours and the first heartbeat is written, at most once.
    std::function<void()> started;
    // After the main loop ends (a signal, or the name lost), before the name is given up; only
    // when started ran.
    std::function<void()> stopping;
};

// Runs the host's main loop on bus (from openHostBus) until SIGINT or SIGTERM, or until the
// host's bus name is found taken or lost ("<program>: cannot own the bus name ..."). Returns the
// exit status: 0 when stopped by a signal, 1 when the name was not ours.
int runHostProgram(GDBusConnection* bus, const HostProgram& program);

}  // namespace orvel::app
