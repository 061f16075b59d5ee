// Reaches the JPEG decoder through the image module.
#include "image_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes = orvel::fuzzing::withSignature(data, size, std::string_view("\xFF\xD8\xFF", sizeof("\xFF\xD8\xFF") - 1));
    orvel::fuzzing::exerciseImageBytes(bytes);
    return 0;
}
