#pragma once
#include <functional>
#include <memory>

// Watches the host application's bus name: once a host that was seen running has gone, the
// widgets are asked again at once. Its heartbeat may still hold it active for a few seconds; the
// timeline scheduler asks again when that runs out.
namespace orvel::app {

struct HostLivenessCallbacks {
    std::function<void()> reloadAll;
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
