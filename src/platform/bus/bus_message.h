#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::platform {

// The D-Bus wire format, as far as this program's own client needs it: method calls written out
// (little-endian), any message's header read back in either byte order.

enum class BusMessageType : std::uint8_t { methodCall = 1, methodReturn = 2, error = 3, signal = 4 };

// Header flags, combined with |.
enum class BusMessageFlags : std::uint8_t { none = 0, noReplyExpected = 1, noAutoStart = 2 };
constexpr BusMessageFlags operator|(BusMessageFlags left, BusMessageFlags right) {
    return static_cast<BusMessageFlags>(static_cast<std::uint8_t>(left) | static_cast<std::uint8_t>(right));
}

struct BusMethodCall {
    std::string destination;
    std::string path;
    std::string interfaceName;
    std::string member;
    std::optional<std::string> stringArgument;  // the call's one argument, if any
    BusMessageFlags flags = BusMessageFlags::noAutoStart;
    friend bool operator==(const BusMethodCall&, const BusMethodCall&) = default;
};

// The call to the bus itself ("org.freedesktop.DBus") named `member`.
BusMethodCall busDaemonCall(std::string_view member, std::optional<std::string> stringArgument = std::nullopt);

// The call as bytes, with serial 0: setSerial gives it its own before it is sent, so that one
// encoding serves every sending of the same call. The names are taken as they are; the caller
// checks them.
std::string encodeMethodCall(const BusMethodCall& call);
void setSerial(std::string& encodedCall, std::uint32_t serial);

enum class ByteOrder : char { littleEndian = 'l', bigEndian = 'B' };

struct BusMessage {
    BusMessageType type = BusMessageType::methodCall;  // unknown types read as signals (skipped)
    ByteOrder order = ByteOrder::littleEndian;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> replySerial;
    std::string signature;
    std::string body;
    friend bool operator==(const BusMessage&, const BusMessage&) = default;
};

inline constexpr std::size_t busFixedHeaderSize = 16;

// The length of the whole message that starts with `fixedHeader` (at least busFixedHeaderSize
// bytes), or null when the header is not a D-Bus one or the message would be longer than
// `limit`.
std::optional<std::size_t> busMessageLength(std::string_view fixedHeader, std::size_t limit);

// A whole message (busMessageLength bytes) read, or null when it is malformed.
std::optional<BusMessage> decodeBusMessage(std::string_view message);

// The value of a reply whose one argument is a Boolean; null for any other reply.
std::optional<bool> booleanArgument(const BusMessage& reply);

}  // namespace orvel::platform
