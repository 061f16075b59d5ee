/*
 * Copies incoming method calls from a GDBus message filter into a list. The filter runs on GDBus's
 * worker thread while tests read from their own, so the list is shared under one mutex, and record
 * wakes a waiting waitForCall.
 */
#include "support/method_call_recorder.h"

#include <gio/gio.h>

namespace orvel::testing {
namespace {

GDBusMessage* recordIncomingCall(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        // GDBus returns null for a header field the message lacks, and a std::string cannot be
        // built from null.
        auto text = [](const char* value) { return std::string(value ? value : ""); };
        auto flags = g_dbus_message_get_flags(message);
        static_cast<MethodCallRecorder*>(data)->record(
            {text(g_dbus_message_get_destination(message)), text(g_dbus_message_get_path(message)),
             text(g_dbus_message_get_interface(message)), text(g_dbus_message_get_member(message)),
             g_dbus_message_get_body(message) != nullptr, (flags & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0,
             (flags & G_DBUS_MESSAGE_FLAGS_NO_AUTO_START) != 0});
    }
    // Handing the message back lets GDBus dispatch it as usual; returning null would drop it.
    return message;
}

}  // namespace

// Takes no reference to the connection, which must therefore outlive the recorder.
MethodCallRecorder::MethodCallRecorder(GDBusConnection* connection) : connection_(connection) {
    filter_ = g_dbus_connection_add_filter(connection, recordIncomingCall, this, nullptr);
}

MethodCallRecorder::~MethodCallRecorder() { g_dbus_connection_remove_filter(connection_, filter_); }

void MethodCallRecorder::record(RecordedMethodCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

std::optional<RecordedMethodCall> MethodCallRecorder::waitForCall(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a call that arrived earlier is returned at once.
    // It stays in the list, and a second wait yields the same call.
    changed_.wait_for(lock, timeout, [&] { return !calls_.empty(); });
    if (calls_.empty()) return std::nullopt;
    return calls_.front();
}

std::vector<RecordedMethodCall> MethodCallRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace orvel::testing
