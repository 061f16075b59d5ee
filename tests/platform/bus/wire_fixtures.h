/*
 * Builds bus messages byte by byte from a Reply: encode writes the fixed header, the optional
 * fields and the ready-made body, and ownerReply uses it for a boolean answer whose body comes
 * from booleanBody.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bus/bus_message.h"

namespace orvel::platform::wire {

// Messages as a bus would send them, in either byte order, for the client to read.

inline void pad(std::string& bytes, std::size_t alignment) {
    while (bytes.size() % alignment) bytes += '\0';
}

inline void appendUint32(std::string& bytes, std::uint32_t value, ByteOrder order) {
    for (int index = 0; index < 4; ++index) {
        // Value 1 becomes 01 00 00 00 in little-endian order (shifts 0, 8, 16, 24) and 00 00 00 01
        // otherwise (shifts 24, 16, 8, 0).
        const int shift = order == ByteOrder::littleEndian ? 8 * index : 8 * (3 - index);
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
}

struct Reply {
    BusMessageType type = BusMessageType::methodReturn;
    ByteOrder order = ByteOrder::littleEndian;
    std::uint32_t serial = 1;
    std::uint32_t replySerial = 0;  // 0: no such field (a signal)
    std::string signature;
    std::string body;  // already in `order`
};

inline std::string encode(const Reply& reply) {
    std::string bytes;
    bytes += static_cast<char>(reply.order);
    bytes += static_cast<char>(reply.type);
    bytes += '\0';
    bytes += '\1';
    appendUint32(bytes, static_cast<std::uint32_t>(reply.body.size()), reply.order);
    appendUint32(bytes, reply.serial, reply.order);
    // Holds the place of the fields' length at offset 12, which is known only once the fields are
    // written.
    appendUint32(bytes, 0, reply.order);
    const std::size_t fieldsStart = bytes.size();
    if (reply.replySerial) {
        // The explicit length 4 keeps the closing zero byte, which a plain literal would lose.
        bytes += std::string("\5\1u\0", 4);
        appendUint32(bytes, reply.replySerial, reply.order);
    }
    if (reply.type == BusMessageType::signal) {
        pad(bytes, 8);
        bytes += std::string("\3\1s\0", 4);
        appendUint32(bytes, 12, reply.order);
        bytes += std::string("NameAcquired", 12) + '\0';
    }
    if (!reply.signature.empty()) {
        pad(bytes, 8);
        bytes += std::string("\10\1g\0", 4);
        bytes += static_cast<char>(reply.signature.size());
        bytes += reply.signature + '\0';
    }
    // Taken before the padding below, which the length leaves out. For ownerReply the fields take
    // 8 + 7 = 15 bytes, so the header ends at 31 and is padded to 32, where the body starts.
    std::string fieldsLength;
    appendUint32(fieldsLength, static_cast<std::uint32_t>(bytes.size() - fieldsStart), reply.order);
    bytes.replace(12, 4, fieldsLength);
    pad(bytes, 8);
    return bytes + reply.body;
}

inline std::string booleanBody(bool value, ByteOrder order) {
    std::string body;
    appendUint32(body, value ? 1 : 0, order);
    return body;
}

// The reply to NameHasOwner sent with `serial`.
inline std::string ownerReply(std::uint32_t serial, bool owned, ByteOrder order, std::uint32_t ownSerial = 1000) {
    return encode({BusMessageType::methodReturn, order, ownSerial, serial, "b", booleanBody(owned, order)});
}

}  // namespace orvel::platform::wire
