/*
 * Tests building D-Bus messages and reading them back, without a socket. Calls come from
 * encodeMethodCall, while replies come from the wire fixtures and can take forms a correct sender
 * would not produce. The refusal test damages one good reply at fixed offsets, which hold as long
 * as the fixture's layout stays the same.
 */
#include "platform/bus/bus_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bus/wire_fixtures.h"

namespace orvel::platform {
namespace {

TEST(BusMessage, ACallReadsBackWithItsSerialAndArgument) {
    std::string call = encodeMethodCall(busDaemonCall("NameHasOwner", "app.orvel.Orvel"));
    // An encoded call gets its serial in a separate step, which must come before decoding, as a
    // serial of 0 is refused.
    setSerial(call, 7);
    ASSERT_EQ(busMessageLength(call, call.size()), call.size());
    auto decoded = decodeBusMessage(call);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type, BusMessageType::methodCall);
    EXPECT_EQ(decoded->serial, 7u);
    EXPECT_EQ(decoded->signature, "s");
    // 0x0f is 15, the length of the name without its zero: 4 + 15 + 1 gives 20 bytes.
    EXPECT_EQ(decoded->body, std::string("\x0f\0\0\0app.orvel.Orvel\0", 20));
    // No argument: no signature, no body.
    std::string hello = encodeMethodCall(busDaemonCall("Hello"));
    setSerial(hello, 1);
    auto bare = decodeBusMessage(hello);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->signature, "");
    EXPECT_EQ(bare->body, "");
}

TEST(BusMessage, RepliesAreReadInEitherByteOrder) {
    for (ByteOrder order : {ByteOrder::littleEndian, ByteOrder::bigEndian}) {
        for (bool owned : {false, true}) {
            // Both serials consist of four different bytes, so reading them in the wrong order
            // shows: 0x01020304 would come out as 0x04030201.
            const std::string bytes = wire::ownerReply(0x01020304, owned, order, 0x0a0b0c0d);
            ASSERT_EQ(busMessageLength(bytes, 1 << 20), bytes.size());
            auto reply = decodeBusMessage(bytes);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->type, BusMessageType::methodReturn);
            EXPECT_EQ(reply->serial, 0x0a0b0c0du);
            EXPECT_EQ(reply->replySerial, 0x01020304u);
            EXPECT_EQ(booleanArgument(*reply), owned);
        }
    }
}

TEST(BusMessage, MalformedOrOversizedMessagesAreRefused) {
    const std::string good = wire::ownerReply(3, true, ByteOrder::littleEndian);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Overwrites bytes in a copy without changing its length, so the offsets of everything else
    // stay valid.
    auto changed = [&](std::size_t offset, std::string_view replacement) {
        return std::string(good).replace(offset, replacement.size(), replacement);
    };
    cases.push_back({"unknown byte order", changed(0, "x")});
    cases.push_back({"protocol version 2", changed(3, "\2")});
    cases.push_back({"serial 0", changed(8, std::string(4, '\0'))});
    // The first field starts at 16, after the fixed header: its code, then the signature length at
    // 17 and the type letter at 18.
    cases.push_back({"field with a two-letter signature", changed(17, "\2")});
    cases.push_back({"field holding an array", changed(18, "a")});
    cases.push_back({"signature without its zero", changed(30, "x")});
    cases.push_back({"header longer than the message", changed(12, "\xff")});
    std::string noReplySerial = wire::encode({BusMessageType::methodReturn, ByteOrder::littleEndian, 5, 0, "b",
                                              wire::booleanBody(true, ByteOrder::littleEndian)});
    cases.push_back({"reply to nothing", noReplySerial});
    cases.push_back({"truncated", good.substr(0, good.size() - 1)});
    for (const Case& example : cases) {
        EXPECT_FALSE(decodeBusMessage(example.bytes)) << example.what;
    }
    // Lengths past the limit are refused from the fixed header alone.
    const std::string huge = changed(4, std::string_view("\0\0\x20\0", 4));  // a 2 MiB body
    EXPECT_FALSE(busMessageLength(huge, 1 << 20));
    // The 32 is the header: 31 bytes of fixed part and fields, padded to a multiple of eight. The
    // larger limit lets the length through although the text itself holds just 36 bytes.
    EXPECT_EQ(busMessageLength(huge, 4 << 20), std::size_t{2 << 20} + 32);
    // A reply whose argument is not one Boolean answers nothing.
    auto notBoolean = decodeBusMessage(wire::encode({BusMessageType::methodReturn, ByteOrder::littleEndian, 5, 3,
                                                     "u", wire::booleanBody(true, ByteOrder::littleEndian)}));
    // Decoding succeeds because the message is well formed; it is booleanArgument that turns down
    // the wrong type here and the value 2 below.
    ASSERT_TRUE(notBoolean);
    EXPECT_FALSE(booleanArgument(*notBoolean));
    std::string two;
    wire::appendUint32(two, 2, ByteOrder::littleEndian);
    auto notTrueOrFalse = decodeBusMessage(wire::encode({BusMessageType::methodReturn, ByteOrder::littleEndian, 5, 3, "b", two}));
    ASSERT_TRUE(notTrueOrFalse);
    EXPECT_FALSE(booleanArgument(*notTrueOrFalse));
}

}  // namespace
}  // namespace orvel::platform
