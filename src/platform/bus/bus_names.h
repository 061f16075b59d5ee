#pragma once
#include <string_view>

namespace orvel::platform {

// The D-Bus rules for names, so that a call is never built with one the bus would refuse.
// A bus name: a unique one (":1.42") or a well-known one ("app.orvel.Orvel").
bool isBusName(std::string_view name);
bool isUniqueBusName(std::string_view name);
bool isInterfaceName(std::string_view name);
bool isMemberName(std::string_view name);
bool isObjectPath(std::string_view path);

}  // namespace orvel::platform
