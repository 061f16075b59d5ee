#include "platform/bus/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvel::platform {

namespace {

// $DBUS_SESSION_BUS_ADDRESS, else the systemd user bus socket $XDG_RUNTIME_DIR/bus. Unlike
// g_bus_get_sync this never autolaunches a bus.
std::string currentSessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0]) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string socket = std::string(runtime) + "/bus";
        struct stat status{};
        if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return {};
}

struct ConnectionCache {
    std::mutex mutex;
    std::map<std::string, GDBusConnection*> byAddress;
    // Closed connections are kept, not unreffed: callers may still hold the pointer they got.
    std::vector<GDBusConnection*> retired;
};

ConnectionCache& cache() {
    static auto* instance = new ConnectionCache();
    return *instance;
}

}  // namespace

// The address is read at every call and connections are cached per address, so a test that
// starts a private bus and sets DBUS_SESSION_BUS_ADDRESS gets a connection to that bus (GIO's
// own g_bus_get_sync would keep the first session bus of the process for good).
GDBusConnection* sessionBus() {
    std::string address = currentSessionBusAddress();
    if (address.empty()) return nullptr;
    auto& connections = cache();
    std::lock_guard lock(connections.mutex);
    if (auto found = connections.byAddress.find(address); found != connections.byAddress.end()) {
        if (!g_dbus_connection_is_closed(found->second)) return found->second;
        connections.retired.push_back(found->second);
        connections.byAddress.erase(found);
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    connections.byAddress.emplace(address, connection);
    return connection;
}

}  // namespace orvel::platform
