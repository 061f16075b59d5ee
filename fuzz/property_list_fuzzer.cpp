// The Info.plist read of the stale-process guard: any bytes, XML or binary.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bundle/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto list = orvel::platform::propertyListFromData(std::span<const std::uint8_t>(data, size));
    if (list) (void)orvel::platform::dictionaryString(*list, "CFBundleVersion");
    return 0;
}
