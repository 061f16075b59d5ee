#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The receiving end of WidgetCenter.reloadAllTimelines(): owns the extension's bundle identifier
// on the session bus and serves "ReloadAllTimelines" at the address the widget-center call uses.
// Beside it, interface identifier + ".WidgetHost" has "Describe" → s: a JSON text of what the
// windows show, for tests and tools.
namespace orvel::platform {

struct WidgetCenterCallbacks {
    std::function<void()> reloadAllTimelines;
    std::function<std::string()> describe;
    // The name could not be owned (another widget host has it) or was taken away.
    std::function<void()> nameLost;
};

class WidgetCenterService {
public:
    // Nothing is served without a session bus; nameLost is then called from the main loop.
    WidgetCenterService(std::string_view bundleIdentifier, WidgetCenterCallbacks callbacks);
    ~WidgetCenterService();
    WidgetCenterService(const WidgetCenterService&) = delete;
    WidgetCenterService& operator=(const WidgetCenterService&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

inline constexpr std::string_view widgetHostInterfaceSuffix = ".WidgetHost";

}  // namespace orvel::platform
