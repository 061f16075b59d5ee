#include "platform/bus/widget_center.h"

#include <chrono>
#include <mutex>

#include "platform/bus/bus_address.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_message.h"
#include "platform/bus/bus_names.h"
#include "platform/system/build_identifiers.h"

namespace orvel::platform {

namespace {
// The caller never waits for an answer; these only bound how long a bus that does not read
// can hold it before the call is dropped.
constexpr std::chrono::milliseconds reloadConnectTimeout{500};
constexpr std::chrono::milliseconds reloadWriteTimeout{500};

// Kept for the next call: a host calls at every change of what it plays.
struct ReloadConnection {
    std::timed_mutex mutex;  // guards the fields below
    std::string address;
    BusConnectionHandle connection;
};

ReloadConnection& reloadConnection() {
    static auto* instance = new ReloadConnection();
    return *instance;
}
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
    const auto connectDeadline = std::chrono::steady_clock::now() + reloadConnectTimeout;
    const std::string address = sessionBusAddress();
    if (address.empty()) return;
    const WidgetCenterAddress target = widgetCenterAddress(extensionBundleIdentifier);
    if (!isBusName(target.busName) || !isObjectPath(target.objectPath) || !isInterfaceName(target.interfaceName)) {
        return;
    }
    ReloadConnection& state = reloadConnection();
    std::unique_lock lock(state.mutex, std::defer_lock);
    if (!lock.try_lock_until(connectDeadline)) return;
    if (state.connection) {
        // What the bus sent since (NameAcquired) is dropped; a bus that went away is seen here.
        discardReceived(*state.connection);
        if (!isOpen(*state.connection) || state.address != address) state.connection.reset();
    }
    if (!state.connection) {
        state.connection = connectToBus(address, connectDeadline);
        state.address = address;
        if (!state.connection) return;
    }
    // Nobody owning the name is fine: the bus drops the call, and no reply is awaited. The
    // call is written out whole before this returns, for a process that exits right after.
    std::string call = encodeMethodCall({target.busName, target.objectPath, target.interfaceName,
                                         std::string(reloadAllTimelinesMethod), std::nullopt,
                                         BusMessageFlags::noReplyExpected | BusMessageFlags::noAutoStart});
    sendEncodedCall(*state.connection, call, std::chrono::steady_clock::now() + reloadWriteTimeout);
}

}  // namespace orvel::platform
