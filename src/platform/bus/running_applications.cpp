#include "platform/bus/running_applications.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bus/background_attempts.h"
#include "platform/bus/bus_address.h"
#include "platform/bus/bus_connection.h"
#include "platform/bus/bus_message.h"
#include "platform/bus/bus_names.h"

namespace orvel::platform {

namespace {

// Connecting and the query together: every entry build asks, and a bus that does not answer
// in time counts as no host running (a fresh heartbeat still makes the host active).
constexpr std::chrono::milliseconds runningQueryTimeout{1000};
// How long a connection attempt may go on after its caller gave up, for the next query.
constexpr std::chrono::seconds backgroundConnectTimeout{25};

// The query has a connection of its own, used from the calling thread: one write and one read
// on its socket, no hand-offs to and from a worker thread, which would cost a served request
// more than everything else it does. The answer is asked for at every call, so a host that has
// just started or stopped is seen at once.
struct QueryConnection {
    std::mutex mutex;  // guards the fields below
    std::string address;
    BusConnectionHandle connection;
    // A bus may accept the socket and never answer, so connecting runs on a thread of its own;
    // at most one attempt per address is under way.
    BackgroundAttempts attempts;
    std::timed_mutex query;  // one query at a time on the connection
    // Held by the query turn: the last query's call, encoded, for the next query of the same
    // name, which then only needs its serial.
    std::string queryCall;
    std::string callName;
};

QueryConnection& queryConnection() {
    static auto* instance = new QueryConnection();
    return *instance;
}

// Connects and says Hello; the connection is kept for the next query (even when the caller
// that asked for it has given up waiting), unless one to the same address is kept already.
void connectInBackground(const std::string& address) {
    BusConnectionHandle connection = connectToBus(address, std::chrono::steady_clock::now() + backgroundConnectTimeout);
    QueryConnection& state = queryConnection();
    std::lock_guard lock(state.mutex);
    if (connection && !state.connection) {
        state.connection = std::move(connection);
        state.address = address;
    }
    state.attempts.ended(address);
}

// The connection to the bus at `address`, made within the deadline, or null. The caller holds
// the query turn, so that no other query uses a connection closed here.
BusConnection* connectionTo(const std::string& address, std::chrono::steady_clock::time_point deadline) {
    QueryConnection& state = queryConnection();
    std::unique_lock lock(state.mutex);
    // Another bus than the one connected to, or the bus went away: connect afresh.
    if (state.connection && (state.address != address || !isOpen(*state.connection))) state.connection.reset();
    if (state.connection) return state.connection.get();
    state.attempts.startAndWait(lock, address, [address] { connectInBackground(address); }, deadline);
    return state.connection && state.address == address ? state.connection.get() : nullptr;
}

}  // namespace

// The question's call went out with `serial`; its reply is the message that names that serial.
struct RunningQuestion::Call {
    std::unique_lock<std::timed_mutex> turn;
    BusConnection* connection = nullptr;
    std::uint32_t serial = 0;
    std::chrono::steady_clock::time_point deadline;
};

// A reply that comes after all is skipped by the next query, which waits for its own serial.
void RunningQuestion::Release::operator()(Call* call) const { delete call; }

RunningQuestion askIsApplicationRunning(std::string_view bundleIdentifier) {
    // A well-known name only: a unique name (":1.42") is not an application identifier.
    if (!isBusName(bundleIdentifier) || isUniqueBusName(bundleIdentifier)) return {};
    const auto deadline = std::chrono::steady_clock::now() + runningQueryTimeout;
    const std::string address = sessionBusAddress();
    if (address.empty()) return {};
    QueryConnection& state = queryConnection();
    std::unique_lock turn(state.query, std::defer_lock);
    if (!turn.try_lock_until(deadline)) return {};
    BusConnection* connection = connectionTo(address, deadline);
    if (!connection || std::chrono::steady_clock::now() >= deadline) return {};
    if (state.queryCall.empty() || state.callName != bundleIdentifier) {
        state.callName = std::string(bundleIdentifier);
        state.queryCall = encodeMethodCall(busDaemonCall("NameHasOwner", state.callName));
    }
    // Written out at once: the bus answers while the caller goes on.
    const std::optional<std::uint32_t> serial = sendEncodedCall(*connection, state.queryCall, deadline);
    if (!serial) return {};
    return {std::unique_ptr<RunningQuestion::Call, RunningQuestion::Release>(
        new RunningQuestion::Call{std::move(turn), connection, *serial, deadline})};
}

bool isApplicationRunning(RunningQuestion question) {
    if (!question.call) return false;
    RunningQuestion::Call& call = *question.call;
    // Waits at most until the deadline given at the asking. Signals the bus sends us
    // (NameAcquired) and replies that came too late for earlier questions are skipped.
    const std::optional<BusMessage> reply = awaitReply(*call.connection, call.serial, call.deadline);
    return reply && booleanArgument(*reply).value_or(false);
}

bool isApplicationRunning(std::string_view bundleIdentifier) {
    return isApplicationRunning(askIsApplicationRunning(bundleIdentifier));
}

}  // namespace orvel::platform
