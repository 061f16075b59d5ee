// Reaches the WebP decoder through the image module.
#include "image_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size < 12 || std::string_view(reinterpret_cast<const char*>(data), 4) != "RIFF") {
        // Wrap the input as the body of a RIFF/WEBP file with a consistent size field.
        const auto riffSize = static_cast<std::uint32_t>(size + 4);
        bytes = {'R', 'I', 'F', 'F', static_cast<std::uint8_t>(riffSize), static_cast<std::uint8_t>(riffSize >> 8),
                 static_cast<std::uint8_t>(riffSize >> 16), static_cast<std::uint8_t>(riffSize >> 24), 'W', 'E', 'B', 'P'};
        bytes.insert(bytes.end(), data, data + size);
    }
    orvel::fuzzing::exerciseImageBytes(bytes);
    return 0;
}
