#pragma once
#include <string_view>

namespace orvel::platform {

// True while some process owns the session-bus name equal to the application identifier, as
// a GApplication does with its id. No session bus, a bus that has not answered within about a
// second (connecting included), or any error: false.
bool isApplicationRunning(std::string_view bundleIdentifier);

}  // namespace orvel::platform
