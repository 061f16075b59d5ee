#pragma once
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

namespace orvel::platform {

// The process's connection to the D-Bus session bus (GDBus), or null when there is none.
// Owned by GIO; do not unref.
// The bus address is looked up at every call ($DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus; a bus is never autolaunched) and one connection is kept per address and
// replaced once it has closed. So a test that starts a private bus and points
// DBUS_SESSION_BUS_ADDRESS at it is talking to that bus from the next call on, which GIO's own
// g_bus_get_sync (one session bus per process, for good) would not allow. The pointer stays
// valid for the life of the process.
GDBusConnection* sessionBus();

}  // namespace orvel::platform
