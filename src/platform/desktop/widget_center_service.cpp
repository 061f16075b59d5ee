/*
 * Puts two D-Bus interfaces on one object path of the session bus and owns the bus name that
 * callers reach them by. The constructor takes the connection, registers both interfaces and then
 * claims the name; after that the main loop drives everything, with callMethod routing incoming
 * calls to the owner's callbacks and nameLost passing on the loss of the name. Without a bus, an
 * idle source makes that same report. GLib holds a plain pointer to the State meanwhile, so the
 * destructor withdraws the sources and registrations before the State is freed.
 */
#include "platform/desktop/widget_center_service.h"

#include <gio/gio.h>

#include "platform/bus/session_bus.h"
#include "platform/bus/widget_center.h"

namespace orvel::platform {

// A zero id or null pointer means "not acquired"; the destructor relies on this to release only
// what a constructor that stopped early had obtained.
struct WidgetCenterService::State {
    WidgetCenterCallbacks callbacks;
    WidgetCenterAddress address;
    std::string hostInterface;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    guint ownerId = 0;
    guint centerRegistration = 0;
    guint hostRegistration = 0;
    guint noBusSource = 0;
};

namespace {

// The order matters: the constructor registers the interfaces by position, the first as
// interfaces[0] and the second as interfaces[1].
std::string introspectionXML(const std::string& centerInterface, const std::string& hostInterface) {
    return "<node>"
           "<interface name='" + centerInterface + "'><method name='" + std::string(reloadAllTimelinesMethod) +
           "'/></interface>"
           "<interface name='" + hostInterface + "'><method name='Describe'><arg type='s' direction='out'/></method>"
           "</interface></node>";
}

// Shared by both registrations, so the interface name is compared along with the method. An
// invocation must be answered exactly once, whichever branch it takes.
void callMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName, const gchar* method,
                GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto& state = *static_cast<WidgetCenterService::State*>(data);
    if (state.address.interfaceName == interfaceName && reloadAllTimelinesMethod == method) {
        // Answered before the callback runs, so the caller does not wait for the reload; a null
        // value makes an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (state.callbacks.reloadAllTimelines) state.callbacks.reloadAllTimelines();
        return;
    }
    if (state.hostInterface == interfaceName && std::string_view("Describe") == method) {
        // Here the reply carries the callback's result, so the caller waits for it; with no
        // callback set it gets an empty JSON object.
        std::string description = state.callbacks.describe ? state.callbacks.describe() : std::string("{}");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", description.c_str()));
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method %s",
                                          method);
}

const GDBusInterfaceVTable vtable{callMethod, nullptr, nullptr, {}};

void nameLost(GDBusConnection*, const gchar*, gpointer data) {
    auto& state = *static_cast<WidgetCenterService::State*>(data);
    if (state.callbacks.nameLost) state.callbacks.nameLost();
}

gboolean reportNoBus(gpointer data) {
    auto& state = *static_cast<WidgetCenterService::State*>(data);
    // Cleared first: returning G_SOURCE_REMOVE ends this source, and the destructor must not
    // remove it again by a stale id.
    state.noBusSource = 0;
    if (state.callbacks.nameLost) state.callbacks.nameLost();
    return G_SOURCE_REMOVE;
}

}  // namespace

WidgetCenterService::WidgetCenterService(std::string_view bundleIdentifier, WidgetCenterCallbacks callbacks)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.callbacks = std::move(callbacks);
    state.address = widgetCenterAddress(bundleIdentifier);
    state.hostInterface = std::string(bundleIdentifier) + std::string(widgetHostInterfaceSuffix);
    state.connection = sessionBus();
    if (!state.connection) {
        // Deferred to the main loop, so that the callback does not run while the owner is still
        // inside this constructor.
        state.noBusSource = g_idle_add(reportNoBus, &state);
        return;
    }
    // The service's own reference, dropped in the destructor after the unregistering that still
    // needs the connection.
    g_object_ref(state.connection);
    state.introspection =
        g_dbus_node_info_new_for_xml(introspectionXML(state.address.interfaceName, state.hostInterface).c_str(), nullptr);
    if (state.introspection) {
        state.centerRegistration = g_dbus_connection_register_object(
            state.connection, state.address.objectPath.c_str(), state.introspection->interfaces[0], &vtable, &state,
            nullptr, nullptr);
        state.hostRegistration = g_dbus_connection_register_object(
            state.connection, state.address.objectPath.c_str(), state.introspection->interfaces[1], &vtable, &state,
            nullptr, nullptr);
    }
    // Claimed after the objects are registered, so a caller that sees the name appear finds them
    // there. DO_NOT_QUEUE makes a name already taken end in nameLost at once instead of a silent
    // wait for its owner to leave.
    state.ownerId = g_bus_own_name_on_connection(state.connection, state.address.busName.c_str(),
                                                 G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nameLost, &state, nullptr);
}

WidgetCenterService::~WidgetCenterService() {
    State& state = *state_;
    if (state.noBusSource) g_source_remove(state.noBusSource);
    if (state.ownerId) g_bus_unown_name(state.ownerId);
    if (state.connection) {
        if (state.centerRegistration) g_dbus_connection_unregister_object(state.connection, state.centerRegistration);
        if (state.hostRegistration) g_dbus_connection_unregister_object(state.connection, state.hostRegistration);
        g_object_unref(state.connection);
    }
    if (state.introspection) g_dbus_node_info_unref(state.introspection);
}

}  // namespace orvel::platform
