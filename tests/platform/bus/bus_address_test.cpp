/*
 * Tests turning a D-Bus address string into the local sockets worth trying, escaping a path for
 * such a string, and picking the session bus address. The parser also serves to check the other
 * two: escaped text and the runtime socket's address go back through busSocketsOf, so those tests
 * do not depend on the exact escaped spelling.
 */
#include "platform/bus/bus_address.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/temporary_directory.h"

namespace orvel::platform {
namespace {

using Namespace = BusSocket::Namespace;

TEST(BusAddress, OnlyLocalSocketEntriesAreKeptInOrder) {
    struct Case {
        std::string address;
        std::vector<BusSocket> sockets;
    };
    // Entries are split before percent escapes are decoded: %2c and %3b in the fourth case become
    // a comma and a semicolon inside one path instead of ending it.
    const std::vector<Case> cases = {
        {"unix:path=/run/user/1000/bus", {{Namespace::file, "/run/user/1000/bus"}}},
        {"unix:path=/tmp/dbus-x,guid=0123abcd", {{Namespace::file, "/tmp/dbus-x"}}},
        {"unix:abstract=/tmp/dbus-A1b2", {{Namespace::abstract, "/tmp/dbus-A1b2"}}},
        {"unix:path=/a%20b%2c%3b%3d%25", {{Namespace::file, "/a b,;=%"}}},
        {"tcp:host=localhost,port=1;unix:path=/one;;unix:abstract=two",
         {{Namespace::file, "/one"}, {Namespace::abstract, "two"}}},
        // Malformed entries are skipped, the rest still counts.
        {"unix:path=/bad%2;unix:path=/good", {{Namespace::file, "/good"}}},
        {"unix:path=/bad%zz", {}},
        {"unix:path=/x,abstract=y", {}},
        {"unix:path=", {}},
        {"unix:guid=1234", {}},
        {"unix:tmpdir=/tmp", {}},
        {"unix:path", {}},
        {"autolaunch:", {}},
        {"unixexec:path=/bin/true", {}},
        {"", {}},
    };
    for (const Case& example : cases) {
        EXPECT_EQ(busSocketsOf(example.address), example.sockets) << example.address;
    }
}

TEST(BusAddress, EscapedValuesReadBackAsTheyWere) {
    const std::string value = "/run/user/1000/my bus,;=%\xc3\xa9-_.*\\";
    const std::string escaped = escapeBusAddressValue(value);
    // The percent sign is left out of this search because the escapes themselves contain it; the
    // round trip below covers it.
    EXPECT_EQ(escaped.find_first_of(" ,;=\xc3"), std::string::npos) << escaped;
    EXPECT_EQ(busSocketsOf("unix:path=" + escaped), (std::vector<BusSocket>{{Namespace::file, value}}));
}

TEST(BusAddress, TheSessionBusIsTheVariableElseTheRuntimeSocket) {
    testing::TemporaryDirectory runtime;
    testing::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_EQ(sessionBusAddress(), "");  // no socket there: never autolaunched
    const std::string socketPath = (runtime.path() / "bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    // Binding creates the socket file but nothing listens on it, so the address found next rests
    // on the file being there, not on a connection.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(busSocketsOf(sessionBusAddress()), (std::vector<BusSocket>{{Namespace::file, socketPath}}));
    ::close(listener);
    // Closing the descriptor did not remove the socket file, so both sources exist now and the
    // variable wins.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere");
    EXPECT_EQ(sessionBusAddress(), "unix:path=/elsewhere");
}

}  // namespace
}  // namespace orvel::platform
