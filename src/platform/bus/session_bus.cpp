#include "platform/bus/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/bus/background_attempts.h"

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

struct Flush {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// The flush under way, if any. A bus that stopped reading holds it until the bus goes on or
// goes away; later flushes wait for that one rather than add threads of their own.
struct Flushes {
    std::mutex mutex;
    std::shared_ptr<Flush> current;
};

Flushes& flushes() {
    static auto* instance = new Flushes();
    return *instance;
}

}  // namespace

std::string sessionBusAddress() { return currentSessionBusAddress(); }

GDBusConnection* sessionBus(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string address = currentSessionBusAddress();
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

void flushSessionBus(GDBusConnection* connection, std::chrono::milliseconds timeout) {
    if (!connection) return;
    std::shared_ptr<Flush> flush;
    {
        auto& state = flushes();
        std::lock_guard lock(state.mutex);
        if (!state.current || state.current->done) {
            auto started = std::make_shared<Flush>();
            g_object_ref(connection);
            try {
                std::thread([connection, started] {
                    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
                    g_object_unref(connection);
                    std::lock_guard done(started->mutex);
                    started->done = true;
                    started->finished.notify_all();
                }).detach();
            } catch (const std::system_error&) {
                g_object_unref(connection);
                return;
            }
            state.current = started;
        }
        flush = state.current;
    }
    std::unique_lock lock(flush->mutex);
    flush->finished.wait_for(lock, timeout, [&] { return flush->done; });
}

}  // namespace orvel::platform
