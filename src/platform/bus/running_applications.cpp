#include "platform/bus/running_applications.h"

#include <dbus/dbus.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/bus/background_attempts.h"
#include "platform/bus/session_bus.h"

namespace orvel::platform {

namespace {

// Connecting and the query together: every entry build asks, and a bus that does not answer
// in time counts as no host running (a fresh heartbeat still makes the host active).
constexpr std::chrono::milliseconds runningQueryTimeout{1000};

// The query has a private libdbus connection of its own, used from the calling thread: one
// write and one read on its socket, without GDBus's hand-offs to and from its worker thread,
// which cost a served request more than everything else it does. The answer is asked for at
// every call, so a host that has just started or stopped is seen at once.
struct QueryConnection {
    std::mutex mutex;  // guards the fields below
    std::string address;
    DBusConnection* connection = nullptr;
    // libdbus authenticates without a timeout, so connecting runs on a thread of its own; at
    // most one attempt per address is under way.
    BackgroundAttempts attempts;
    std::timed_mutex query;  // one query at a time on the connection
    // Held by the query turn: the last query's call, copied for the next query of the same name,
    // which costs a fraction of building and checking a message anew.
    DBusMessage* queryTemplate = nullptr;
    std::string templateName;
};

QueryConnection& queryConnection() {
    static auto* instance = [] {
        dbus_threads_init_default();
        // libdbus would otherwise ignore SIGPIPE for the whole process; it writes with
        // MSG_NOSIGNAL in any case.
        dbus_connection_set_change_sigpipe(FALSE);
        return new QueryConnection();
    }();
    return *instance;
}

void closeAndRelease(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A call to the bus itself with at most one string argument: its reply (an error reply
// included), or null when none came within `timeout` milliseconds (-1: libdbus's default).
DBusMessage* callBus(DBusConnection* connection, const char* method, const char* argument, int timeout) {
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", method);
    if (!call) return nullptr;
    dbus_message_set_auto_start(call, FALSE);
    if (argument && !dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, timeout, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    // Signals the bus sends us (NameAcquired) and replies that came too late are dropped.
    while (DBusMessage* unread = dbus_connection_pop_message(connection)) dbus_message_unref(unread);
    return reply;
}

// Connects and says Hello; the connection is kept for the next query (even when the caller
// that asked for it has given up waiting), unless one to the same address is kept already.
void connectInBackground(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection) {
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        DBusMessage* reply = callBus(connection, "Hello", nullptr, -1);
        const bool registered = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (reply) dbus_message_unref(reply);
        if (!registered) {
            closeAndRelease(connection);
            connection = nullptr;
        }
    }
    QueryConnection& state = queryConnection();
    std::lock_guard lock(state.mutex);
    if (connection && !state.connection) {
        state.connection = connection;
        state.address = address;
    } else if (connection) {
        closeAndRelease(connection);
    }
    state.attempts.ended(address);
}

// The connection to the bus at `address`, made within the deadline, or null. The caller holds
// the query lock, so that no other query uses a connection closed here.
DBusConnection* connectionTo(const std::string& address, std::chrono::steady_clock::time_point deadline) {
    QueryConnection& state = queryConnection();
    std::unique_lock lock(state.mutex);
    // Another bus than the one connected to, or the bus went away: connect afresh.
    if (state.connection && (state.address != address || !dbus_connection_get_is_connected(state.connection))) {
        closeAndRelease(state.connection);
        state.connection = nullptr;
    }
    if (state.connection) return state.connection;
    state.attempts.startAndWait(lock, address, [address] { connectInBackground(address); }, deadline);
    return state.connection && state.address == address ? state.connection : nullptr;
}

}  // namespace

// The question's call went out with `serial`; its reply is the message that names that serial.
// No pending call is registered with libdbus: making one (with the timeout error it prepares in
// advance) cost more than the rest of the query.
struct RunningQuestion::Call {
    std::unique_lock<std::timed_mutex> turn;
    DBusConnection* connection = nullptr;
    dbus_uint32_t serial = 0;
    std::chrono::steady_clock::time_point deadline;
};

// A reply that comes after all is dropped by the next query, which waits for its own serial.
void RunningQuestion::Release::operator()(Call* call) const { delete call; }

namespace {

// A NameHasOwner call for `name`, not yet sent. The caller holds the query turn.
DBusMessage* nameHasOwnerCall(QueryConnection& state, const std::string& name) {
    if (!state.queryTemplate || state.templateName != name) {
        if (state.queryTemplate) dbus_message_unref(state.queryTemplate);
        state.queryTemplate = nullptr;
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "NameHasOwner");
        if (!call) return nullptr;
        dbus_message_set_auto_start(call, FALSE);
        const char* argument = name.c_str();
        if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
            dbus_message_unref(call);
            return nullptr;
        }
        state.queryTemplate = call;
        state.templateName = name;
    }
    // A copy has no serial yet; the template itself is never sent.
    return dbus_message_copy(state.queryTemplate);
}

bool isReplyTo(DBusMessage* message, dbus_uint32_t serial) {
    const int type = dbus_message_get_type(message);
    return (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
           dbus_message_get_reply_serial(message) == serial;
}

}  // namespace

RunningQuestion askIsApplicationRunning(std::string_view bundleIdentifier) {
    std::string name(bundleIdentifier);
    // A well-known name only: a unique name (":1.42") is not an application identifier.
    if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str())) return {};
    const auto deadline = std::chrono::steady_clock::now() + runningQueryTimeout;
    const std::string address = sessionBusAddress();
    if (address.empty()) return {};
    QueryConnection& state = queryConnection();
    std::unique_lock turn(state.query, std::defer_lock);
    if (!turn.try_lock_until(deadline)) return {};
    DBusConnection* connection = connectionTo(address, deadline);
    if (!connection) return {};
    if (millisecondsLeft(deadline) <= 0) return {};
    DBusMessage* call = nameHasOwnerCall(state, name);
    if (!call) return {};
    dbus_uint32_t serial = 0;
    // Sending writes the message out at once when nothing else is queued: the bus answers
    // while the caller goes on.
    const bool sent = dbus_connection_send(connection, call, &serial) && serial != 0;
    dbus_message_unref(call);
    if (!sent) return {};
    return {std::unique_ptr<RunningQuestion::Call, RunningQuestion::Release>(
        new RunningQuestion::Call{std::move(turn), connection, serial, deadline})};
}

bool isApplicationRunning(RunningQuestion question) {
    if (!question.call) return false;
    RunningQuestion::Call& call = *question.call;
    DBusMessage* reply = nullptr;
    // Waits at most until the deadline given at the asking. Signals the bus sends us
    // (NameAcquired) and replies that came too late for earlier questions are dropped.
    for (;;) {
        while (DBusMessage* message = dbus_connection_pop_message(call.connection)) {
            if (!reply && isReplyTo(message, call.serial)) {
                reply = message;
            } else {
                dbus_message_unref(message);
            }
        }
        if (reply) break;
        const int left = millisecondsLeft(call.deadline);
        if (left <= 0 || !dbus_connection_read_write(call.connection, left)) break;
    }
    if (!reply) return false;
    dbus_bool_t owned = FALSE;
    DBusError error;
    dbus_error_init(&error);
    const bool answered = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                          dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return answered && owned;
}

bool isApplicationRunning(std::string_view bundleIdentifier) {
    return isApplicationRunning(askIsApplicationRunning(bundleIdentifier));
}

}  // namespace orvel::platform
