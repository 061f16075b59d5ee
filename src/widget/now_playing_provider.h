#pragma once
#include "platform/widgetkit/timeline.h"
#include "platform/widgetkit/widget_family.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// Fixed values, each created once per process at its first use.
const PlaybackSnapshot& fallbackSnapshot();
const OrvelNowPlayingEntry& placeholderEntry();

// Reads shared storage afresh: snapshot, appearance, click action, liveness (which logs).
OrvelNowPlayingEntry buildNowPlayingEntry();

inline constexpr double activeReloadIntervalSeconds = 300.0;
inline constexpr double inactiveReloadIntervalSeconds = 5.0;

// The platform's timeline provider for the widget. The family is not read.
struct OrvelNowPlayingProvider {
    OrvelNowPlayingEntry placeholder(platform::WidgetFamily family) const;
    // Both run the stale-process check first; it may end the process.
    OrvelNowPlayingEntry getSnapshot(platform::WidgetFamily family) const;
    platform::Timeline<OrvelNowPlayingEntry> getTimeline(platform::WidgetFamily family) const;
};

}  // namespace orvel
