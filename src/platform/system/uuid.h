#pragma once
#include <string>

namespace orvel::platform {

// A new random (version 4) UUID from the kernel's random source, in the canonical
// 8-4-4-4-12 form with upper-case hexadecimal digits.
std::string makeRandomUUIDString();

// True when text is a UUID in the canonical 36-character hyphenated form (either letter case).
bool isUUIDString(std::string_view text);

}  // namespace orvel::platform
