#pragma once
#include <chrono>

typedef struct _GDBusConnection GDBusConnection;

namespace orvel::platform {

// How long a caller that names no bound of its own waits for a connection.
inline constexpr std::chrono::milliseconds sessionBusConnectTimeout{2000};

// GDBus, for the window module and the host programs, which serve objects on the bus: a
// library of its own, which the widgets executable and its drawing module do not link.
//
// The process's connection to the D-Bus session bus (GDBus), or null when there is none, or
// when it could not be made within `timeout`. Owned by GIO; do not unref.
// The bus address is looked up at every call ($DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus; a bus is never autolaunched) and one connection is kept per address and
// replaced once it has closed. So a test that starts a private bus and points
// DBUS_SESSION_BUS_ADDRESS at it is talking to that bus from the next call on, which GIO's own
// g_bus_get_sync (one session bus per process, for good) would not allow. The pointer stays
// valid for the life of the process.
// Connecting runs on a thread of its own: a bus that accepts the socket but never answers (a
// stopped daemon) costs the caller `timeout`, not the rest of its life. A connection that
// comes through after its caller gave up is kept for the next call.
GDBusConnection* sessionBus(std::chrono::milliseconds timeout = sessionBusConnectTimeout);

}  // namespace orvel::platform
