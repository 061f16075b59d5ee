/*
 * Encodes method calls and decodes received messages in the D-Bus wire format. A message is a
 * 16-byte fixed header, a list of header fields padded to a multiple of 8, then the body.
 * Alignment counts from the message's first byte, so both directions work on bytes that begin with
 * the header. The encoder writes zeros for the lengths and fills them in once the sizes are known.
 * The decoder checks the total length first, then walks the fields for the reply serial and the
 * signature, and copies the body without interpreting it.
 */
#include "platform/bus/bus_message.h"

namespace orvel::platform {

namespace {

// The numbers are the field codes of the wire format and must not be renumbered.
enum class HeaderField : std::uint8_t {
    path = 1,
    interfaceName = 2,
    member = 3,
    errorName = 4,
    replySerial = 5,
    destination = 6,
    sender = 7,
    signature = 8,
    unixDescriptors = 9,
};

constexpr std::uint8_t protocolVersion = 1;

// Rounds up to the next multiple and leaves a multiple as it is: with alignment 8, 13 becomes 16
// and 16 stays 16.
std::size_t alignedTo(std::size_t offset, std::size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

void padTo(std::string& bytes, std::size_t alignment) { bytes.resize(alignedTo(bytes.size(), alignment), '\0'); }

void appendUint32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xff);
}

// Overwrites four bytes in place, lowest first, so the string must already reach offset + 4.
void putUint32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes[offset++] = static_cast<char>((value >> shift) & 0xff);
}

// The length leaves out the closing zero: "abc" is written as 3, the three letters and a zero, 8
// bytes in all.
void appendString(std::string& bytes, std::string_view text) {
    padTo(bytes, 4);
    appendUint32(bytes, static_cast<std::uint32_t>(text.size()));
    bytes += text;
    bytes += '\0';
}

// Each field starts on a multiple of 8 and holds its code, then the value's type as a one-letter
// signature (length 1, the letter, a zero), then the value. The padding goes before a field, so
// the last one has none counted after it.
void appendField(std::string& bytes, HeaderField field, char type, std::string_view text) {
    padTo(bytes, 8);
    bytes += static_cast<char>(field);
    bytes += '\1';
    bytes += type;
    bytes += '\0';
    // A signature has a one-byte length and no alignment, so its text must stay within 255 bytes.
    if (type == 'g') {
        bytes += static_cast<char>(text.size());
        bytes += text;
        bytes += '\0';
    } else {
        appendString(bytes, text);
    }
}

// Bounds-checked reads of one message in its own byte order.
struct Reader {
    std::string_view bytes;
    ByteOrder order;
    // Never passes the end of `bytes`, which keeps the subtractions bytes.size() - offset below
    // from wrapping round.
    std::size_t offset = 0;

    bool align(std::size_t alignment) {
        const std::size_t aligned = alignedTo(offset, alignment);
        if (aligned > bytes.size()) return false;
        offset = aligned;
        return true;
    }
    std::optional<std::uint8_t> byte() {
        if (offset >= bytes.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes[offset++]);
    }
    // Aligns to the value's own size, which holds for the fixed-size types read here. The bytes 01
    // 00 00 00 give 1 in little-endian order and 16777216 in big-endian.
    std::optional<std::uint64_t> unsignedOf(std::size_t size) {
        if (!align(size) || bytes.size() - offset < size) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < size; ++index) {
            const auto part = static_cast<std::uint8_t>(bytes[offset + index]);
            const std::size_t position = order == ByteOrder::littleEndian ? index : size - 1 - index;
            value |= static_cast<std::uint64_t>(part) << (8 * position);
        }
        offset += size;
        return value;
    }
    // A string ('s', 'o') or, with a one-byte length, a signature ('g'); its terminating zero included.
    std::optional<std::string_view> text(char type) {
        std::optional<std::uint64_t> length;
        if (type == 'g') {
            if (auto size = byte()) length = *size;
        } else {
            length = unsignedOf(4);
        }
        // Equal is refused too, because the closing zero needs one byte more: a length of 3
        // requires 4 bytes to be left.
        if (!length || bytes.size() - offset <= *length) return std::nullopt;
        std::string_view value = bytes.substr(offset, *length);
        if (bytes[offset + *length] != '\0' || value.find('\0') != std::string_view::npos) return std::nullopt;
        offset += *length + 1;
        return value;
    }
};

// Zero means a type without a fixed size, such as a string or a container. A Boolean takes four
// bytes, not one.
std::size_t basicTypeSize(char type) {
    switch (type) {
        case 'y': return 1;
        case 'n': case 'q': return 2;
        case 'b': case 'i': case 'u': case 'h': return 4;
        case 'x': case 't': case 'd': return 8;
        default: return 0;
    }
}

// Gives little-endian for an unknown marker as well, so `known` has to be checked unless the
// marker was checked before.
ByteOrder byteOrderOf(char marker, bool& known) {
    known = marker == 'l' || marker == 'B';
    return marker == 'B' ? ByteOrder::bigEndian : ByteOrder::littleEndian;
}

}  // namespace

BusMethodCall busDaemonCall(std::string_view member, std::optional<std::string> stringArgument) {
    return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", std::string(member),
            std::move(stringArgument), BusMessageFlags::noAutoStart};
}

std::string encodeMethodCall(const BusMethodCall& call) {
    std::string bytes;
    bytes += static_cast<char>(ByteOrder::littleEndian);
    bytes += static_cast<char>(BusMessageType::methodCall);
    bytes += static_cast<char>(call.flags);
    bytes += static_cast<char>(protocolVersion);
    appendUint32(bytes, 0);  // body length, below
    appendUint32(bytes, 0);  // serial, set by setSerial
    appendUint32(bytes, 0);  // header fields' length, below
    const std::size_t fieldsStart = bytes.size();
    appendField(bytes, HeaderField::path, 'o', call.path);
    if (!call.interfaceName.empty()) appendField(bytes, HeaderField::interfaceName, 's', call.interfaceName);
    appendField(bytes, HeaderField::member, 's', call.member);
    if (!call.destination.empty()) appendField(bytes, HeaderField::destination, 's', call.destination);
    if (call.stringArgument) appendField(bytes, HeaderField::signature, 'g', "s");
    // Taken before the padding, because the fields' length excludes the zeros that lead up to the
    // body. busMessageLength adds them back by rounding up.
    putUint32(bytes, 12, static_cast<std::uint32_t>(bytes.size() - fieldsStart));
    padTo(bytes, 8);
    const std::size_t bodyStart = bytes.size();
    if (call.stringArgument) appendString(bytes, *call.stringArgument);
    putUint32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - bodyStart));
    return bytes;
}

// Relies on the layout of encodeMethodCall: the serial stands at offset 8, after four single bytes
// and the body length, in little-endian order.
void setSerial(std::string& encodedCall, std::uint32_t serial) { putUint32(encodedCall, 8, serial); }

std::optional<std::size_t> busMessageLength(std::string_view fixedHeader, std::size_t limit) {
    if (fixedHeader.size() < busFixedHeaderSize) return std::nullopt;
    bool known = false;
    const ByteOrder order = byteOrderOf(fixedHeader[0], known);
    if (!known || static_cast<std::uint8_t>(fixedHeader[3]) != protocolVersion) return std::nullopt;
    Reader reader{fixedHeader.substr(0, busFixedHeaderSize), order, 4};
    // Cannot be null, since the size check above ensures all 16 bytes are there.
    const std::uint64_t bodyLength = *reader.unsignedOf(4);
    reader.offset = 12;
    const std::uint64_t fieldsLength = *reader.unsignedOf(4);
    // Fields of 61 bytes end at 77, the body starts at 80, and with a body of 8 bytes the message
    // is 88 long.
    const std::uint64_t total = alignedTo(busFixedHeaderSize + fieldsLength, 8) + bodyLength;
    if (total > limit) return std::nullopt;
    return static_cast<std::size_t>(total);
}

std::optional<BusMessage> decodeBusMessage(std::string_view message) {
    const std::optional<std::size_t> length = busMessageLength(message, message.size());
    // Requires exactly one message, neither cut short nor followed by others. This also rules out
    // an unknown byte order, so `known` needs no check below.
    if (!length || *length != message.size()) return std::nullopt;
    bool known = false;
    BusMessage decoded;
    decoded.order = byteOrderOf(message[0], known);
    const auto type = static_cast<std::uint8_t>(message[1]);
    decoded.type = type >= 1 && type <= 3 ? static_cast<BusMessageType>(type) : BusMessageType::signal;
    Reader reader{message, decoded.order, 4};
    const std::uint64_t bodyLength = *reader.unsignedOf(4);
    decoded.serial = static_cast<std::uint32_t>(*reader.unsignedOf(4));
    const std::uint64_t fieldsLength = *reader.unsignedOf(4);
    if (decoded.serial == 0) return std::nullopt;
    const std::size_t fieldsEnd = busFixedHeaderSize + fieldsLength;
    // Narrows the reader to the header fields, so that a field with a false length cannot run on
    // into the body. The three reads above have left the offset at 16, where the first field
    // starts.
    reader.bytes = message.substr(0, fieldsEnd);
    while (reader.offset < fieldsEnd) {
        if (!reader.align(8)) return std::nullopt;
        const std::optional<std::uint8_t> code = reader.byte();
        const std::optional<std::string_view> signature = reader.text('g');
        if (!code || !signature || signature->size() != 1) return std::nullopt;
        const char valueType = signature->front();
        if (valueType == 's' || valueType == 'o' || valueType == 'g') {
            const std::optional<std::string_view> value = reader.text(valueType);
            if (!value) return std::nullopt;
            if (*code == static_cast<std::uint8_t>(HeaderField::signature) && valueType == 'g') {
                decoded.signature = std::string(*value);
            }
        } else if (const std::size_t size = basicTypeSize(valueType)) {
            // Values of fields not kept here are still read, because that is what moves the reader
            // on to the next field.
            const std::optional<std::uint64_t> value = reader.unsignedOf(size);
            if (!value) return std::nullopt;
            if (*code == static_cast<std::uint8_t>(HeaderField::replySerial) && valueType == 'u') {
                decoded.replySerial = static_cast<std::uint32_t>(*value);
            }
        } else {
            // Containers in header fields: no bus sends them.
            return std::nullopt;
        }
    }
    const std::size_t bodyStart = alignedTo(fieldsEnd, 8);
    decoded.body = std::string(message.substr(bodyStart, bodyLength));
    const bool isReply = decoded.type == BusMessageType::methodReturn || decoded.type == BusMessageType::error;
    // A reply that does not say which call it answers could never be matched by awaitReply.
    if (isReply && (!decoded.replySerial || *decoded.replySerial == 0)) return std::nullopt;
    return decoded;
}

std::optional<bool> booleanArgument(const BusMessage& reply) {
    if (reply.type != BusMessageType::methodReturn || reply.signature != "b" || reply.body.size() != 4) return std::nullopt;
    // Starting at offset 0 of the body keeps the alignment right, as a body begins on a multiple
    // of 8 in its message.
    Reader reader{reply.body, reply.order};
    const std::uint64_t value = *reader.unsignedOf(4);
    // A Boolean on the wire is a 32-bit 0 or 1; another number is treated as malformed and not as
    // true.
    if (value > 1) return std::nullopt;
    return value == 1;
}

}  // namespace orvel::platform
