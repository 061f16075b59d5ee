#include "platform/bus/running_applications.h"

#include <gio/gio.h>

#include <string>

#include "platform/bus/session_bus.h"

namespace orvel::platform {

namespace {
constexpr int nameHasOwnerTimeoutMilliseconds = 2000;
}

bool isApplicationRunning(std::string_view bundleIdentifier) {
    std::string name(bundleIdentifier);
    // A well-known name only: a unique name (":1.42") is not an application identifier.
    if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str())) return false;
    GDBusConnection* connection = sessionBus();
    if (!connection) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        nameHasOwnerTimeoutMilliseconds, nullptr, &error);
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
