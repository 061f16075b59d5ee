#include "platform/bus/running_applications.h"

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "platform/bus/session_bus.h"

namespace orvel::platform {

namespace {
// Connecting and the query together: every entry build asks, and a bus that does not answer
// in time counts as no host running (a fresh heartbeat still makes the host active).
constexpr std::chrono::milliseconds runningQueryTimeout{1000};
}

bool isApplicationRunning(std::string_view bundleIdentifier) {
    std::string name(bundleIdentifier);
    // A well-known name only: a unique name (":1.42") is not an application identifier.
    if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str())) return false;
    const auto deadline = std::chrono::steady_clock::now() + runningQueryTimeout;
    GDBusConnection* connection = sessionBus(runningQueryTimeout);
    if (!connection) return false;
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(remaining.count()), nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

}  // namespace orvel::platform
