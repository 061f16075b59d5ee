/*
 * Talks to a message bus over a non-blocking local socket, using poll with the caller's deadline
 * when it has to wait. Connecting tries the address's sockets in turn, and one counts only once it
 * has authenticated and registered. Received bytes are appended to one buffer and whole messages
 * are cut off its front, so a message split over several reads, or still incomplete at a timeout,
 * is finished by a later call. Socket -1 with an empty buffer marks a closed connection. Nothing
 * here locks, so calls on one connection must not overlap.
 */
#include "platform/bus/bus_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/bus/bus_address.h"

namespace orvel::platform {

struct BusConnection {
    int socket = -1;
    // Zero until the first call is sent; Hello takes 1 and later calls count on from there.
    std::uint32_t lastSerial = 0;
    std::string received;  // read but not yet taken as messages
};

// Closes the socket only if closeConnection has not already done so, because its number may by
// then belong to another open file.
void BusConnectionClose::operator()(BusConnection* connection) const {
    if (connection->socket >= 0) ::close(connection->socket);
    delete connection;
}

namespace {

// The server's answer to AUTH is one short line.
constexpr std::size_t authenticationLineLimit = 512;
constexpr std::size_t readChunk = 4096;

// The buffer goes too: half a message is useless without the stream that would finish it. Calling
// it again does no harm, as -1 is not closed twice.
void closeConnection(BusConnection& connection) {
    if (connection.socket >= 0) ::close(connection.socket);
    connection.socket = -1;
    connection.received.clear();
}

// Rounds up, so that 0.3 ms left becomes 1 and poll does not report a timeout before the deadline.
// A deadline already past gives 0, which makes poll look once without waiting, and the upper bound
// keeps the value within an int.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

enum class Readiness { ready, timedOut, failed };

Readiness waitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int result = ::poll(&entry, 1, millisecondsUntil(deadline));
        // When poll reports a hang-up together with the event asked for, ready wins, so bytes that
        // arrived before the close can still be read. A hang-up or error alone is a failure.
        if (result > 0) return (entry.revents & events) ? Readiness::ready : Readiness::failed;
        if (result == 0) return Readiness::timedOut;
        // A signal only interrupts the wait; the next round works out the remaining time afresh,
        // so interruptions do not extend the deadline.
        if (errno != EINTR) return Readiness::failed;
    }
}

bool writeAll(BusConnection& connection, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a bus that has hung up would raise SIGPIPE, which ends
        // the process by default. A short write is normal here and the loop sends the rest.
        const ssize_t written = ::send(connection.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(connection.socket, POLLOUT, deadline) != Readiness::ready) return false;
        } else {
            return false;
        }
    }
    return true;
}

enum class ReadResult { read, nothingYet, closed };

// One read of what has arrived, appended to `received`.
ReadResult readSome(BusConnection& connection) {
    const std::size_t before = connection.received.size();
    // Grows the buffer by a full chunk for recv to write into, then cuts it to what arrived: with
    // 100 bytes held and 30 read, the size goes 100, 4196, 130. Every return must undo the growth,
    // or filler zeros would be taken for message bytes.
    connection.received.resize(before + readChunk);
    for (;;) {
        const ssize_t count = ::recv(connection.socket, connection.received.data() + before, readChunk, 0);
        if (count > 0) {
            connection.received.resize(before + static_cast<std::size_t>(count));
            return ReadResult::read;
        }
        connection.received.resize(before);
        if (count < 0 && errno == EINTR) {
            connection.received.resize(before + readChunk);
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::nothingYet;
        // A count of 0 is the peer's orderly hang-up and is treated like a hard error.
        return ReadResult::closed;
    }
}

// Reads until `complete` says what has arrived is enough, or the deadline passes. False on
// timeout or a closed connection.
template <typename Complete>
bool readUntil(BusConnection& connection, std::chrono::steady_clock::time_point deadline, Complete complete) {
    for (;;) {
        // Asked before any read, since an earlier read may already have brought in all that is
        // needed.
        if (complete()) return true;
        if (connection.socket < 0) return false;
        switch (readSome(connection)) {
            case ReadResult::read: break;
            case ReadResult::closed: closeConnection(connection); return false;
            case ReadResult::nothingYet:
                switch (waitFor(connection.socket, POLLIN, deadline)) {
                    case Readiness::ready: break;
                    // What comes later is taken by the next wait.
                    case Readiness::timedOut: return false;
                    case Readiness::failed: closeConnection(connection); return false;
                }
                break;
        }
    }
}

enum class Taken { message, incomplete, broken };

// Takes the first whole message out of `received`.
Taken takeMessage(BusConnection& connection, std::optional<BusMessage>& message) {
    // The length can be worked out only from the full fixed header, so fewer bytes than that say
    // nothing yet about whether the message is sound.
    if (connection.received.size() < busFixedHeaderSize) return Taken::incomplete;
    const std::optional<std::size_t> length = busMessageLength(connection.received, busMessageLimit);
    if (!length) return Taken::broken;
    if (connection.received.size() < *length) return Taken::incomplete;
    // Decoding must come before the erase, because it reads from a view into the buffer.
    message = decodeBusMessage(std::string_view(connection.received).substr(0, *length));
    connection.received.erase(0, *length);
    return message ? Taken::message : Taken::broken;
}

int connectedSocket(const BusSocket& target, std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A file name ends with a zero; an abstract name starts with one.
    if (target.name.size() + 1 > sizeof(address.sun_path)) return -1;
    const std::size_t offset = target.place == BusSocket::Namespace::abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, target.name.data(), target.name.size());
    // The length covers the extra zero and no more: every byte counts in an abstract name, so
    // passing the whole structure would name a different socket. For "/run/user/1000/bus", 18
    // bytes, it is the offset of sun_path plus 19.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.name.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) return socket;
    if (errno == EINPROGRESS || errno == EINTR) {
        int error = 0;
        socklen_t size = sizeof(error);
        if (waitFor(socket, POLLOUT, deadline) == Readiness::ready &&
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            return socket;
        }
    }
    ::close(socket);
    return -1;
}

// "\0AUTH EXTERNAL <uid in hex>", BEGIN and Hello, written in one go: the bus takes what
// follows BEGIN as the first message, so registering costs one round trip after the connect.
bool authenticateAndRegister(BusConnection& connection, std::chrono::steady_clock::time_point deadline) {
    constexpr char digits[] = "0123456789abcdef";
    std::string greeting(1, '\0');
    greeting += "AUTH EXTERNAL ";
    // The user id is sent as the hex of its decimal digits, not as a hex number: 1000 becomes
    // "31303030".
    for (char character : std::to_string(::getuid())) {
        greeting += digits[static_cast<unsigned char>(character) >> 4];
        greeting += digits[static_cast<unsigned char>(character) & 15];
    }
    greeting += "\r\nBEGIN\r\n";
    std::string hello = encodeMethodCall(busDaemonCall("Hello"));
    const std::uint32_t helloSerial = ++connection.lastSerial;
    setSerial(hello, helloSerial);
    if (!writeAll(connection, greeting + hello, deadline)) return false;
    std::size_t lineEnd = std::string::npos;
    const bool answered = readUntil(connection, deadline, [&] {
        lineEnd = connection.received.find("\r\n");
        // Too many bytes without a line end also stop the wait; lineEnd is then still npos and the
        // check below refuses the server.
        return lineEnd != std::string::npos || connection.received.size() > authenticationLineLimit;
    });
    if (!answered || lineEnd == std::string::npos || !connection.received.starts_with("OK ")) return false;
    // Only the line is removed, since the reply to Hello may have come in the same read and
    // awaitReply looks for it in the buffer.
    connection.received.erase(0, lineEnd + 2);
    const std::optional<BusMessage> reply = awaitReply(connection, helloSerial, deadline);
    return reply && reply->type == BusMessageType::methodReturn;
}

}  // namespace

BusConnectionHandle connectToBus(std::string_view address, std::chrono::steady_clock::time_point deadline) {
    for (const BusSocket& target : busSocketsOf(address)) {
        const int socket = connectedSocket(target, deadline);
        if (socket < 0) continue;
        // The handle owns the socket from here on, so a failed registration closes it before the
        // next target is tried.
        BusConnectionHandle connection(new BusConnection{socket, 0, {}});
        if (authenticateAndRegister(*connection, deadline)) return connection;
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return nullptr;
}

bool isOpen(const BusConnection& connection) { return connection.socket >= 0; }

// Changes the serial inside the caller's bytes, so the same encoding can be sent again. After
// 4294967295 the counter wraps to 0 and is moved on to 1.
std::optional<std::uint32_t> sendEncodedCall(BusConnection& connection, std::string& encodedCall,
                                             std::chrono::steady_clock::time_point deadline) {
    if (!isOpen(connection)) return std::nullopt;
    // Zero is not a serial.
    if (++connection.lastSerial == 0) ++connection.lastSerial;
    setSerial(encodedCall, connection.lastSerial);
    if (!writeAll(connection, encodedCall, deadline)) {
        closeConnection(connection);
        return std::nullopt;
    }
    return connection.lastSerial;
}

std::optional<BusMessage> awaitReply(BusConnection& connection, std::uint32_t serial,
                                     std::chrono::steady_clock::time_point deadline) {
    std::optional<BusMessage> reply;
    // Each round empties the buffer of whole messages before more is read. A late reply to a call
    // that timed out carries another serial and is dropped here.
    readUntil(connection, deadline, [&] {
        for (;;) {
            std::optional<BusMessage> message;
            switch (takeMessage(connection, message)) {
                case Taken::incomplete: return false;
                // Returning true only ends the reading; reply is still empty, so the caller gets
                // null.
                case Taken::broken: closeConnection(connection); return true;
                case Taken::message: break;
            }
            const bool isReply = message->type == BusMessageType::methodReturn || message->type == BusMessageType::error;
            if (isReply && message->replySerial == serial) {
                reply = std::move(message);
                return true;
            }
        }
    });
    return reply;
}

// Drops replies as well as signals, so calling it between sendEncodedCall and awaitReply can lose
// the awaited reply.
void discardReceived(BusConnection& connection) {
    while (isOpen(connection)) {
        const ReadResult result = readSome(connection);
        if (result == ReadResult::closed) {
            closeConnection(connection);
            return;
        }
        for (;;) {
            std::optional<BusMessage> message;
            const Taken taken = takeMessage(connection, message);
            if (taken == Taken::broken) {
                closeConnection(connection);
                return;
            }
            // The start of an unfinished message stays in the buffer; dropping it would make the
            // rest of it look like a new header.
            if (taken == Taken::incomplete) break;
        }
        if (result == ReadResult::nothingYet) return;
    }
}

}  // namespace orvel::platform
