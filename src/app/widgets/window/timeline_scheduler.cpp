#include "app/widgets/window/timeline_scheduler.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/system/clock.h"

namespace orvel::app {

TimelineScheduler::TimelineScheduler(platform::WidgetFamily family, std::function<void(OrvelNowPlayingEntry)> show)
    : family_(family), show_(std::move(show)) {}

void TimelineScheduler::requestNow() {
    using Clock = std::chrono::steady_clock;
    reload_.cancel();
    ++statistics_.requests;
    auto started = Clock::now();
    // The stale-process check runs inside and may end the process here.
    platform::Timeline<OrvelNowPlayingEntry> timeline = provider_.getTimeline(family_);
    statistics_.lastRequestMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!timeline.entries.empty()) show_(std::move(timeline.entries.front()));
    double seconds = timeline.reloadAfter.secondsSince(platform::now());
    auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp(seconds * 1000.0, 0.0, 24.0 * 3600 * 1000)));
    reload_.start(delay, [this] { requestNow(); });
}

}  // namespace orvel::app
