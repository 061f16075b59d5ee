#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/widgetkit/widget_family.h"
#include "widget/now_playing_entry.h"

// When the widgets ask the provider for a timeline, as the platform's widget host does: on demand
// (a reload, a change in the store), at the reload date of the last timeline, and at the moment
// the newest heartbeat runs out (a host that stopped beating is then shown not running, whatever
// the reload date said). One scheduler serves every window of the process: the entry does not
// depend on the family.
//
// Requests run on a thread of the scheduler's own, never on the main loop, and coalesce: at most
// one runs and one waits, however many are asked for, and one starts at most every 100 ms. A change in the store costs a look at the
// files first (their identity, size and time, and what a new heartbeat says of the liveness); only
// a change that can alter the entry makes a request.
namespace orvel::app {

struct TimelineStatistics {
    std::uint64_t requests = 0;
    double lastRequestMs = 0;
};

class TimelineScheduler {
public:
    // `show` gets each timeline's first entry, on the main thread.
    explicit TimelineScheduler(std::function<void(const OrvelNowPlayingEntry&)> show);
    // Waits for a request running now (each is bounded).
    ~TimelineScheduler();
    TimelineScheduler(const TimelineScheduler&) = delete;
    TimelineScheduler& operator=(const TimelineScheduler&) = delete;

    // A timeline request now, whatever the reload date said; the next is at its reload date.
    void requestNow();
    // Something in the store changed: a request if it can change the entry.
    void storeChanged();
    // The last entry shown, if any (main thread).
    const std::optional<OrvelNowPlayingEntry>& entry() const;
    TimelineStatistics statistics() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvel::app
