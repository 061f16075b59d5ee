#include "platform/bus/session_bus.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bus/background_attempts.h"
#include "platform/bus/bus_address.h"

namespace orvel::platform {

namespace {

struct ConnectionCache {
    std::mutex mutex;
    std::map<std::string, GDBusConnection*> byAddress;
    // At most one connection attempt per address is under way; later callers wait for it.
    BackgroundAttempts attempts;
    // Closed connections are kept, not unreffed: callers may still hold the pointer they got.
    std::vector<GDBusConnection*> retired;
};

ConnectionCache& cache() {
    static auto* instance = new ConnectionCache();
    return *instance;
}

// Authentication and the bus's Hello have no timeout of their own (Hello waits GDBus's 25 s),
// so they run here, where nobody waits for them longer than they want to.
void connectInBackground(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    auto& connections = cache();
    std::lock_guard lock(connections.mutex);
    if (connection) connections.byAddress[address] = connection;
    connections.attempts.ended(address);
}

}  // namespace

GDBusConnection* sessionBus(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string address = sessionBusAddress();
    if (address.empty()) return nullptr;
    auto& connections = cache();
    std::unique_lock lock(connections.mutex);
    if (auto found = connections.byAddress.find(address); found != connections.byAddress.end()) {
        if (!g_dbus_connection_is_closed(found->second)) return found->second;
        connections.retired.push_back(found->second);
        connections.byAddress.erase(found);
    }
    if (!connections.attempts.startAndWait(lock, address, [address] { connectInBackground(address); }, deadline)) {
        return nullptr;
    }
    auto found = connections.byAddress.find(address);
    return found != connections.byAddress.end() ? found->second : nullptr;
}

}  // namespace orvel::platform
