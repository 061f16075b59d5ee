#pragma once
#include <glib.h>

#include <chrono>
#include <functional>

// A piece of work the main loop runs once after a delay; starting it again, or destroying it,
// cancels the one pending. The window host's timers are of this kind, but for the live redraws,
// which share one (SharedWakeUp).
namespace orvel::app {

class OneShotTimeout {
public:
    OneShotTimeout() = default;
    ~OneShotTimeout();
    OneShotTimeout(const OneShotTimeout&) = delete;
    OneShotTimeout& operator=(const OneShotTimeout&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> work);
    void cancel();
    bool pending() const { return source_ != 0; }
    // Runs the pending work now, if any, instead of at its time.
    void fireNow();

private:
    static gboolean fire(gpointer data);
    guint source_ = 0;
    std::function<void()> work_;
};

}  // namespace orvel::app
