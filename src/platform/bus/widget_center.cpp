#include "platform/bus/widget_center.h"

#include <gio/gio.h>

#include <chrono>

#include "platform/bus/session_bus.h"
#include "platform/system/build_identifiers.h"

namespace orvel::platform {

namespace {
// The caller never waits for an answer; these only bound how long a bus that does not read
// can hold it before the call is dropped.
constexpr std::chrono::milliseconds reloadConnectTimeout{500};
constexpr std::chrono::milliseconds reloadFlushTimeout{500};
}  // namespace

WidgetCenterAddress widgetCenterAddress(std::string_view bundleIdentifier) {
    std::string path = "/";
    for (char character : bundleIdentifier) {
        bool allowed = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
                       (character >= '0' && character <= '9') || character == '_';
        if (character == '.') {
            path += '/';
        } else {
            path += allowed ? character : '_';
        }
    }
    return {std::string(bundleIdentifier), path, std::string(bundleIdentifier).append(".WidgetCenter")};
}

void reloadAllTimelines() {
    GDBusConnection* connection = sessionBus(reloadConnectTimeout);
    if (!connection) return;
    auto address = widgetCenterAddress(extensionBundleIdentifier);
    if (!g_dbus_is_name(address.busName.c_str()) || !g_variant_is_object_path(address.objectPath.c_str()) ||
        !g_dbus_is_interface_name(address.interfaceName.c_str())) {
        return;
    }
    GDBusMessage* message = g_dbus_message_new_method_call(address.busName.c_str(), address.objectPath.c_str(),
                                                           address.interfaceName.c_str(),
                                                           std::string(reloadAllTimelinesMethod).c_str());
    g_dbus_message_set_flags(message, static_cast<GDBusMessageFlags>(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED |
                                                                     G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
    // Nobody owning the name is fine: the bus drops the call, and no reply is awaited. The
    // flush is for a process that exits right after the call.
    if (g_dbus_connection_send_message(connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr)) {
        flushSessionBus(connection, reloadFlushTimeout);
    }
    g_object_unref(message);
}

}  // namespace orvel::platform
