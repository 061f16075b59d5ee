#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

// The session bus's address as it is now: $DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus; empty when there is none. Never autolaunches a bus.
std::string sessionBusAddress();

// A value as a bus address holds it: bytes outside [-0-9A-Za-z_/.\*] become %xx.
std::string escapeBusAddressValue(std::string_view value);

// A local socket a bus listens on: a file, or a name in the abstract namespace.
struct BusSocket {
    enum class Namespace { file, abstract };
    Namespace place = Namespace::file;
    std::string name;
    friend bool operator==(const BusSocket&, const BusSocket&) = default;
};

// The sockets of an address ("unix:path=/run/user/1000/bus;unix:abstract=x"), in the order to
// try them. Only unix:path= and unix:abstract= entries can be connected to; other transports,
// and entries that are malformed (a bad escape, both keys, neither), are left out.
std::vector<BusSocket> busSocketsOf(std::string_view address);

}  // namespace orvel::platform
