#pragma once
#include <functional>
#include <memory>

// Tells when the primary monitor's work area may have changed: a monitor came or went, or one
// changed its size, its work area or its scale (which on Wayland changes its size in logical
// pixels). A burst of such changes is told once, from the main loop.
namespace orvel::platform {

class WorkAreaWatch {
public:
    explicit WorkAreaWatch(std::function<void()> changed);
    ~WorkAreaWatch();
    WorkAreaWatch(const WorkAreaWatch&) = delete;
    WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace orvel::platform
