#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvel::platform {

// An owned blob of bytes (artwork, JSON text, file contents).
using Bytes = std::vector<std::uint8_t>;

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes bytesFromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace orvel::platform
