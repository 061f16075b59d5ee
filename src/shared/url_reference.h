#pragma once
#include <string_view>

namespace orvel {

// True when text is a URI reference by the grammar of RFC 3986 (an absolute URI or a relative
// reference) and not empty. The grammar itself leaves out spaces, control characters and
// anything outside ASCII; characters of that kind must come percent-encoded.
bool isValidURLReference(std::string_view text);

}  // namespace orvel
