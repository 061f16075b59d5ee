// Any input: the pending-list decoder never crashes, and a list it reads encodes to text that
// reads back as an equal list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "shared/command_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<std::vector<orvel::OrvelWidgetCommandRequest>> list =
        orvel::decodePendingCommands(std::span<const std::uint8_t>(data, size));
    if (!list) return 0;
    std::optional<orvel::platform::Bytes> encoded = orvel::encodePendingCommands(*list);
    if (!encoded) {
        std::fprintf(stderr, "a decoded list did not encode\n");
        std::abort();
    }
    std::optional<std::vector<orvel::OrvelWidgetCommandRequest>> again = orvel::decodePendingCommands(*encoded);
    if (!again || *again != *list) {
        std::fprintf(stderr, "the encoded list did not decode to an equal list\n");
        std::abort();
    }
    return 0;
}
