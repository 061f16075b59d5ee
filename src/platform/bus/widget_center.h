#pragma once
#include <string>
#include <string_view>

namespace orvel::platform {

// WidgetCenter.shared.reloadAllTimelines(): a D-Bus method call "ReloadAllTimelines" without
// arguments on the session bus to the name equal to the extension's bundle identifier, at the
// object path made from it (dots to slashes), interface identifier + ".WidgetCenter". Sent
// without auto-start and without waiting for a reply; nobody listening is not an error. A bus
// that does not answer holds the caller about a second at most, and the call is then lost.
void reloadAllTimelines();

// The destination of the call for a bundle identifier. Characters a D-Bus object path cannot
// hold become '_'.
struct WidgetCenterAddress {
    std::string busName;
    std::string objectPath;
    std::string interfaceName;
    friend bool operator==(const WidgetCenterAddress&, const WidgetCenterAddress&) = default;
};
WidgetCenterAddress widgetCenterAddress(std::string_view bundleIdentifier);
inline constexpr std::string_view reloadAllTimelinesMethod = "ReloadAllTimelines";

}  // namespace orvel::platform
