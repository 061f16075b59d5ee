#pragma once
#include <functional>
#include <memory>

// Watches the host application's bus name. The entries' reload rule alone would leave a widget
// showing "active" for up to 300 s after the host has quit, since nothing in the store changes
// then; so, once a host that was seen running has gone, the widgets are asked again every 5 s for
// as long as they still show it active and it stays away (its heartbeat runs out within 12 s).
namespace orvel::app {

struct HostLivenessCallbacks {
    std::function<void()> reloadAll;
    std::function<bool()> anyShowsActiveHost;
};

class HostLivenessWatch {
public:
    explicit HostLivenessWatch(HostLivenessCallbacks callbacks);
    ~HostLivenessWatch();
    HostLivenessWatch(const HostLivenessWatch&) = delete;
    HostLivenessWatch& operator=(const HostLivenessWatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orvel::app
