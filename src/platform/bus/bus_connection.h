#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bus/bus_message.h"

namespace orvel::platform {

// This program's own connection to a message bus: a local socket, authenticated (SASL
// EXTERNAL) and registered with the bus (Hello). Used by one thread at a time. A peer that
// breaks the protocol, sends a message longer than busMessageLimit or hangs up closes it; every
// wait ends at the caller's deadline.
struct BusConnection;
struct BusConnectionClose {
    void operator()(BusConnection* connection) const;
};
using BusConnectionHandle = std::unique_ptr<BusConnection, BusConnectionClose>;

inline constexpr std::size_t busMessageLimit = 1 << 20;

// The first of the address's sockets that connects and registers before `deadline`; null when
// none does.
BusConnectionHandle connectToBus(std::string_view address, std::chrono::steady_clock::time_point deadline);

// False once the connection has closed (it never reopens).
bool isOpen(const BusConnection& connection);

// Gives `encodedCall` (from encodeMethodCall) the connection's next serial and writes it out
// whole before `deadline`. The serial, or null when it could not be written (a call written in
// part closes the connection: the stream is broken).
std::optional<std::uint32_t> sendEncodedCall(BusConnection& connection, std::string& encodedCall,
                                             std::chrono::steady_clock::time_point deadline);

// The reply (a method return or an error) to the call sent with `serial`, read before
// `deadline`. Signals and replies to other calls that arrive meanwhile are skipped. Null on
// timeout or once the connection has closed.
std::optional<BusMessage> awaitReply(BusConnection& connection, std::uint32_t serial,
                                     std::chrono::steady_clock::time_point deadline);

// Reads, without waiting, whatever the bus has sent and drops it, so that signals never pile
// up on a connection that awaits nothing; sees a bus that has hung up.
void discardReceived(BusConnection& connection);

}  // namespace orvel::platform
