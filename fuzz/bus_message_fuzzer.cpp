// Any input, as the bus client reads it off its socket: the fixed header's length and the
// message read never crash, a message is read only when it is exactly that length, and a
// reply read always names the call it answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/bus/bus_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvel::platform;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> length = busMessageLength(bytes, 1 << 20);
    const std::optional<BusMessage> message = decodeBusMessage(bytes);
    if (message && length != size) {
        std::fprintf(stderr, "a message was read from bytes that are not its length\n");
        std::abort();
    }
    if (!message) return 0;
    const bool isReply = message->type == BusMessageType::methodReturn || message->type == BusMessageType::error;
    if (message->serial == 0 || (isReply && !message->replySerial)) {
        std::fprintf(stderr, "a message without the serials it needs was read\n");
        std::abort();
    }
    (void)booleanArgument(*message);
    return 0;
}
