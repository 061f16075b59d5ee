/*
 * Drives the D-Bus client over real sockets, first against a private daemon and then against a
 * scripted peer that can stall, send garbage or hang up. In a scripted test the FakeBus runs its
 * script on a second thread while the test thread connects, sends a query and waits for the reply.
 * The tests tell two kinds of failure apart: a reply that is merely late leaves the connection
 * open, while broken input or a peer that has gone closes it.
 */
#include "platform/bus/bus_connection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus/wire_fixtures.h"
#include "support/private_session_bus.h"

namespace orvel::platform {
namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: proves that a wait ends, not how fast.
constexpr auto endsWithin = 5s;

// Empty covers a failed send, a missing reply and a reply that is not one Boolean. Since an empty
// optional equals neither true nor false, comparing the result with false still proves that the
// bus answered. Each of the two steps has its own two seconds.
std::optional<bool> askNameHasOwner(BusConnection& connection, const std::string& name) {
    std::string call = encodeMethodCall(busDaemonCall("NameHasOwner", name));
    auto serial = sendEncodedCall(connection, call, steady_clock::now() + 2s);
    if (!serial) return std::nullopt;
    auto reply = awaitReply(connection, *serial, steady_clock::now() + 2s);
    if (!reply) return std::nullopt;
    return booleanArgument(*reply);
}

TEST(BusConnection, TalksToARealBusThroughTheFirstUsableAddress) {
    testing::PrivateSessionBus bus;
    // The TCP entry is not a local socket and the second path does not exist, so connecting must
    // move on to the third entry.
    const std::string address = "tcp:host=localhost,port=9;unix:path=/nonexistent/bus;" + bus.address();
    BusConnectionHandle connection = connectToBus(address, steady_clock::now() + 2s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(askNameHasOwner(*connection, "org.freedesktop.DBus"), true);
    EXPECT_EQ(askNameHasOwner(*connection, "app.orvel.Nobody"), false);
    auto owner = bus.ownName("app.orvel.Somebody");
    ASSERT_TRUE(owner);
    EXPECT_EQ(askNameHasOwner(*connection, "app.orvel.Somebody"), true);
    // A call to a name nobody owns, never auto-started: the bus answers with an error.
    std::string call = encodeMethodCall(
        {"app.orvel.Nobody", "/app/orvel/Nobody", "app.orvel.Nobody", "Ping", std::nullopt, BusMessageFlags::noAutoStart});
    auto serial = sendEncodedCall(*connection, call, steady_clock::now() + 2s);
    ASSERT_TRUE(serial);
    auto reply = awaitReply(*connection, *serial, steady_clock::now() + 2s);
    ASSERT_TRUE(reply);
    // An error is still a reply: awaitReply hands it over, and the caller has to look at its type.
    EXPECT_EQ(reply->type, BusMessageType::error);
    discardReceived(*connection);
    EXPECT_TRUE(isOpen(*connection));
    bus.stop();
    // The same two calls as before the stop, now with the opposite result: a live connection is
    // still open after draining, one whose bus has gone counts as closed.
    discardReceived(*connection);
    EXPECT_FALSE(isOpen(*connection));
    EXPECT_FALSE(connectToBus("unix:path=/nonexistent/bus;tcp:host=localhost,port=9", steady_clock::now() + 2s));
}

// The other end of a connection, as the script of a fake bus sees it.
struct FakePeer {
    int socket = -1;
    std::string received;

    // Reads until `needed` bytes are there; false once the client has gone or nothing came.
    bool readAtLeast(std::size_t needed) {
        // Bytes stay in received across calls, so needed counts from the start of the buffer, not
        // from this call. The five seconds restart with each wait, and a client that falls silent
        // ends the script instead of blocking the join in the FakeBus destructor.
        while (received.size() < needed) {
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0) return false;
            char chunk[4096];
            const ssize_t count = ::recv(socket, chunk, sizeof(chunk), 0);
            if (count <= 0) return false;
            received.append(chunk, static_cast<std::size_t>(count));
        }
        return true;
    }
    // The client's authentication, up to BEGIN.
    bool readGreeting() {
        constexpr std::string_view begin = "BEGIN\r\n";
        // BEGIN is awaited before any OK is sent, so a client that held BEGIN back until it saw OK
        // would stall here.
        while (received.find(begin) == std::string::npos) {
            if (!readAtLeast(received.size() + 1)) return false;
        }
        // The client's first byte must be a zero, and the explicit length 15 is needed because a
        // plain C string would end at it.
        if (!received.starts_with(std::string_view("\0AUTH EXTERNAL ", 15))) return false;
        // The buffer may already hold the Hello call behind BEGIN, so just the greeting is
        // removed.
        received.erase(0, received.find(begin) + begin.size());
        return true;
    }
    std::optional<BusMessage> readMessage() {
        if (!readAtLeast(busFixedHeaderSize)) return std::nullopt;
        // The fixed header is enough to tell the full length; a message over 1 MiB ends the
        // script.
        auto length = busMessageLength(received, 1 << 20);
        if (!length || !readAtLeast(*length)) return std::nullopt;
        auto message = decodeBusMessage(std::string_view(received).substr(0, *length));
        received.erase(0, *length);
        return message;
    }
    void send(std::string_view bytes) const { (void)::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Authenticates the client and answers its Hello in `order`.
    bool welcome(ByteOrder order = ByteOrder::littleEndian) {
        if (!readGreeting()) return false;
        send("OK 0123456789abcdef0123456789abcdef\r\n");
        auto hello = readMessage();
        if (!hello) return false;
        std::string name;
        // A string is its length without the zero, then the text, then the zero: four length
        // bytes, the four characters of :1.1 and one zero make a body of nine bytes.
        wire::appendUint32(name, 4, order);
        name += std::string(":1.1\0", 5);
        send(wire::encode({BusMessageType::methodReturn, order, 1, hello->serial, "s", name}));
        return true;
    }
};

// A bus the test scripts, on an abstract socket: it accepts one client and runs the script
// with it; without a script it never even accepts (the kernel still completes the connect).
// The client's socket stays open until the fake bus is destroyed.
class FakeBus {
public:
    using Script = std::function<void(FakePeer&)>;
    explicit FakeBus(Script script) {
        // The process id keeps names apart between test processes running at once, and the counter
        // between buses within one process.
        static std::atomic<int> counter{0};
        name_ = "orvel-fake-bus-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name_.copy(address.sun_path + 1, sizeof(address.sun_path) - 2);
        // An abstract address starts with a zero byte, which is why the name was copied in from
        // the second byte. The length must stop at the last name byte: all bytes within it count,
        // so trailing zeros would make a different name from the one address() gives.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0) {
            ADD_FAILURE() << "cannot listen";
        }
        if (script) {
            thread_ = std::thread([this, script = std::move(script)] {
                pollfd entry{listener_, POLLIN, 0};
                // If no client comes within five seconds the thread ends, so the join in the
                // destructor returns.
                if (::poll(&entry, 1, 5000) <= 0) return;
                FakePeer peer{::accept(listener_, nullptr, nullptr), {}};
                script(peer);
                while (!stopping_) std::this_thread::sleep_for(5ms);
                ::close(peer.socket);
            });
        }
    }
    ~FakeBus() {
        // The thread uses the listener and this flag, so it is told to stop and joined before the
        // listener is closed and the members go.
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string address() const { return "unix:abstract=" + name_; }

private:
    std::string name_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

TEST(BusConnection, ABusThatNeverAnswersOrAnswersGarbageGivesNoConnection) {
    struct Case {
        const char* what;
        FakeBus::Script script;
    };
    const std::vector<Case> cases = {
        {"never accepts", nullptr},
        {"never answers", [](FakePeer& peer) { peer.readGreeting(); }},
        {"rejects", [](FakePeer& peer) { if (peer.readGreeting()) peer.send("REJECTED EXTERNAL\r\n"); }},
        {"endless line", [](FakePeer& peer) { if (peer.readGreeting()) peer.send(std::string(8192, 'x')); }},
        {"hangs up", [](FakePeer& peer) { peer.readGreeting(); ::shutdown(peer.socket, SHUT_RDWR); }},
        {"no Hello reply",
         [](FakePeer& peer) {
             if (peer.readGreeting()) peer.send("OK 0123456789abcdef0123456789abcdef\r\n");
         }},
        {"Hello refused",
         [](FakePeer& peer) {
             if (!peer.readGreeting()) return;
             peer.send("OK 0123456789abcdef0123456789abcdef\r\n");
             if (auto hello = peer.readMessage()) {
                 peer.send(wire::encode({BusMessageType::error, ByteOrder::littleEndian, 1, hello->serial, "", ""}));
             }
         }},
    };
    for (const Case& example : cases) {
        FakeBus bus(example.script);
        const auto start = steady_clock::now();
        EXPECT_FALSE(connectToBus(bus.address(), start + 300ms)) << example.what;
        EXPECT_LT(steady_clock::now() - start, endsWithin) << example.what;
    }
}

// After a Hello answered in big-endian order, what the bus sends in reply to one query.
TEST(BusConnection, TheReplyIsFoundAmongOtherMessagesAndAFaultyOneClosesTheConnection) {
    enum class Outcome { owned, timedOut, closed };
    struct Case {
        const char* what;
        std::function<std::string(std::uint32_t serial)> answer;
        Outcome outcome;
    };
    constexpr ByteOrder big = ByteOrder::bigEndian;
    const std::vector<Case> cases = {
        {"big-endian, after a signal and a stray reply",
         [](std::uint32_t serial) {
             // The stray reply says false and the right one true, so taking the first reply that
             // comes, whatever its serial, would show as a wrong answer.
             return wire::encode({BusMessageType::signal, big, 7, 0, "s", std::string("\0\0\0\4:1.1\0", 9)}) +
                    wire::ownerReply(serial + 100, false, big) + wire::ownerReply(serial, true, big);
         },
         Outcome::owned},
        {"little-endian, in pieces of one byte", nullptr, Outcome::owned},
        {"nothing", [](std::uint32_t) { return std::string(); }, Outcome::timedOut},
        {"half a reply, then nothing", [](std::uint32_t serial) { return wire::ownerReply(serial, true, big).substr(0, 20); },
         Outcome::timedOut},
        {"oversized",
         [](std::uint32_t serial) {
             // A body length of 2 MiB, big-endian.
             std::string reply = wire::ownerReply(serial, true, big);
             // Just the length field is altered and no extra body is sent; closing rather than
             // timing out shows that the claimed size alone is refused.
             reply[4] = '\0';
             reply[5] = '\x20';
             reply[6] = '\0';
             reply[7] = '\0';
             return reply;
         },
         Outcome::closed},
        {"malformed",
         [](std::uint32_t serial) {
             std::string reply = wire::ownerReply(serial, true, big);
             reply[3] = '\2';  // a protocol version no bus speaks
             return reply;
         },
         Outcome::closed},
    };
    for (const Case& example : cases) {
        FakeBus bus([&](FakePeer& peer) {
            if (!peer.welcome(big)) return;
            auto query = peer.readMessage();
            if (!query) return;
            if (!example.answer) {
                // This reply is little-endian although Hello was answered in big-endian, as each
                // message carries its own order mark.
                for (char byte : wire::ownerReply(query->serial, true, ByteOrder::littleEndian)) {
                    peer.send(std::string_view(&byte, 1));
                    std::this_thread::sleep_for(1ms);
                }
                return;
            }
            peer.send(example.answer(query->serial));
        });
        BusConnectionHandle connection = connectToBus(bus.address(), steady_clock::now() + 2s);
        ASSERT_TRUE(connection) << example.what;
        std::string call = encodeMethodCall(busDaemonCall("NameHasOwner", "app.orvel.Orvel"));
        auto serial = sendEncodedCall(*connection, call, steady_clock::now() + 2s);
        ASSERT_TRUE(serial) << example.what;
        const auto start = steady_clock::now();
        auto reply = awaitReply(*connection, *serial, start + 300ms);
        EXPECT_LT(steady_clock::now() - start, endsWithin) << example.what;
        EXPECT_EQ(reply && booleanArgument(*reply) == true, example.outcome == Outcome::owned) << example.what;
        // A timeout is no fault in the stream: half a message may still be completed, so the
        // connection stays open.
        EXPECT_EQ(isOpen(*connection), example.outcome != Outcome::closed) << example.what;
    }
}

// The peer closing in the middle of a message is a closed connection, not a wait.
TEST(BusConnection, APeerThatClosesMidMessageClosesTheConnection) {
    FakeBus bus([](FakePeer& peer) {
        if (!peer.welcome()) return;
        auto query = peer.readMessage();
        if (!query) return;
        // Twenty bytes go past the 16 of the fixed header but fall short of the full 36, so the
        // client can know how much is still due when the stream ends.
        peer.send(wire::ownerReply(query->serial, true, ByteOrder::littleEndian).substr(0, 20));
        ::shutdown(peer.socket, SHUT_RDWR);
    });
    BusConnectionHandle connection = connectToBus(bus.address(), steady_clock::now() + 2s);
    ASSERT_TRUE(connection);
    std::string call = encodeMethodCall(busDaemonCall("NameHasOwner", "app.orvel.Orvel"));
    auto serial = sendEncodedCall(*connection, call, steady_clock::now() + 2s);
    ASSERT_TRUE(serial);
    EXPECT_FALSE(awaitReply(*connection, *serial, steady_clock::now() + 10s));
    // A mere timeout would have left it open, so this tells the hang-up from a wait that ran out.
    EXPECT_FALSE(isOpen(*connection));
    EXPECT_FALSE(sendEncodedCall(*connection, call, steady_clock::now() + 2s));
}

}  // namespace
}  // namespace orvel::platform
