#pragma once
#include <chrono>
#include <functional>

// A piece of work the main loop runs once at a moment, sharing one timer with every other wake-up
// of the process due then: the windows' live redraws, all due just after the same whole second,
// wake the process once between them instead of once each. Main thread only.
namespace orvel::app {

class SharedWakeUp {
public:
    using Clock = std::chrono::steady_clock;

    SharedWakeUp() = default;
    ~SharedWakeUp();
    SharedWakeUp(const SharedWakeUp&) = delete;
    SharedWakeUp& operator=(const SharedWakeUp&) = delete;

    // Replaces the one pending, if any.
    void start(Clock::time_point due, std::function<void()> work);
    void cancel();
    bool pending() const { return pending_; }

private:
    friend struct SharedWakeUps;
    Clock::time_point due_{};
    std::function<void()> work_;
    bool pending_ = false;
};

}  // namespace orvel::app
