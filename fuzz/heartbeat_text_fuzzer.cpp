// Any input: the heartbeat parse never crashes, agrees with strtod over the whole text, and any
// value it reads is formatted to text that reads back as the same double.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/shared_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<double> value = orvel::parseHeartbeatText(text);

    // The fuzzer runs in the "C" locale, so plain strtod is the reference here.
    std::string terminated(text);
    char* end = nullptr;
    double expected = std::strtod(terminated.c_str(), &end);
    bool whole = !text.empty() && std::strchr(" \t\n\v\f\r", text.front()) == nullptr &&
                 end == terminated.c_str() + terminated.size();
    if (value.has_value() != whole) {
        std::fprintf(stderr, "the parse disagrees with strtod about the whole text\n");
        std::abort();
    }
    if (!value) return 0;
    if (!(std::isnan(expected) && std::isnan(*value)) && std::memcmp(&expected, &*value, sizeof expected) != 0) {
        std::fprintf(stderr, "the parse disagrees with strtod about the value\n");
        std::abort();
    }
    std::string formatted = orvel::formatHeartbeatText(*value);
    std::optional<double> again = orvel::parseHeartbeatText(formatted);
    bool same = again && (std::isnan(*value) ? std::isnan(*again) : *again == *value && std::signbit(*again) == std::signbit(*value));
    if (!same || (std::isfinite(*value) && formatted.find('.') == std::string::npos)) {
        std::fprintf(stderr, "formatted text %s does not read back\n", formatted.c_str());
        std::abort();
    }
    return 0;
}
