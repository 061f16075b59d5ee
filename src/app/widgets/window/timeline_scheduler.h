#pragma once
#include <cstdint>
#include <functional>

#include "app/widgets/window/one_shot_timeout.h"
#include "platform/widgetkit/widget_family.h"
#include "widget/now_playing_entry.h"
#include "widget/now_playing_provider.h"

// When a widget asks its provider for a timeline: on demand (a reload, a change in the store)
// and at the reload date of the last timeline, as the platform's widget host does.
namespace orvel::app {

struct TimelineStatistics {
    std::uint64_t requests = 0;
    double lastRequestMs = 0;
};

class TimelineScheduler {
public:
    // `show` gets each timeline's first entry.
    TimelineScheduler(platform::WidgetFamily family, std::function<void(OrvelNowPlayingEntry)> show);

    // A timeline request now, whatever the reload date said; the next is at its reload date.
    void requestNow();
    const TimelineStatistics& statistics() const { return statistics_; }

private:
    platform::WidgetFamily family_;
    std::function<void(OrvelNowPlayingEntry)> show_;
    OrvelNowPlayingProvider provider_;
    OneShotTimeout reload_;
    TimelineStatistics statistics_;
};

}  // namespace orvel::app
