#include "app/widgets/window/shared_wake_up.h"

#include <algorithm>
#include <vector>

#include "app/widgets/window/one_shot_timeout.h"

namespace orvel::app {
namespace {

// Wake-ups due this close together run together; the later ones a little early.
constexpr auto sharedWithin = std::chrono::milliseconds(2);

}  // namespace

struct SharedWakeUps {
    std::vector<SharedWakeUp*> waiting;
    std::vector<SharedWakeUp*> firing;
    OneShotTimeout timer;
    SharedWakeUp::Clock::time_point armedFor{};

    void arm() {
        if (waiting.empty()) {
            timer.cancel();
            return;
        }
        auto earliest = (*std::min_element(waiting.begin(), waiting.end(), [](const SharedWakeUp* a, const SharedWakeUp* b) {
                            return a->due_ < b->due_;
                        }))->due_;
        if (timer.pending() && armedFor == earliest) return;
        armedFor = earliest;
        auto delay = std::chrono::ceil<std::chrono::milliseconds>(earliest - SharedWakeUp::Clock::now());
        timer.start(std::max(delay, std::chrono::milliseconds(0)), [this] { fire(); });
    }

    void remove(SharedWakeUp* wakeUp) { waiting.erase(std::remove(waiting.begin(), waiting.end(), wakeUp), waiting.end()); }

    void fire() {
        const auto until = SharedWakeUp::Clock::now() + sharedWithin;
        for (SharedWakeUp* wakeUp : waiting) {
            if (wakeUp->due_ <= until) firing.push_back(wakeUp);
        }
        for (SharedWakeUp* wakeUp : firing) {
            remove(wakeUp);
            wakeUp->pending_ = false;
        }
        while (!firing.empty()) {
            // An earlier one's work may have started this one again (it then waits for its new
            // moment) or destroyed it (which takes it off this list).
            SharedWakeUp* wakeUp = firing.front();
            firing.erase(firing.begin());
            if (wakeUp->pending_ || !wakeUp->work_) continue;
            // The work may start the wake-up again, which replaces work_: run a copy.
            std::function<void()> work = std::move(wakeUp->work_);
            work();
        }
        arm();
    }
};

namespace {

// Never destroyed: a window may be destroyed as the process ends.
SharedWakeUps& wakeUps() {
    static SharedWakeUps* all = new SharedWakeUps();
    return *all;
}

}  // namespace

SharedWakeUp::~SharedWakeUp() {
    cancel();
    std::vector<SharedWakeUp*>& firing = wakeUps().firing;
    firing.erase(std::remove(firing.begin(), firing.end(), this), firing.end());
}

void SharedWakeUp::start(Clock::time_point due, std::function<void()> work) {
    SharedWakeUps& all = wakeUps();
    if (!pending_) all.waiting.push_back(this);
    due_ = due;
    work_ = std::move(work);
    pending_ = true;
    all.arm();
}

void SharedWakeUp::cancel() {
    work_ = nullptr;
    if (!pending_) return;
    pending_ = false;
    SharedWakeUps& all = wakeUps();
    all.remove(this);
    all.arm();
}

}  // namespace orvel::app
