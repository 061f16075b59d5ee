#pragma once
#include <cstdint>

#include "platform/system/date.h"
#include "ui/view.h"
#include "widget/now_playing_entry.h"

namespace orvel {

enum class TimeLabels { shown, hidden };

// The progress bar tinted with the artwork's accent colour, and below it the elapsed and total
// times when asked. While live, the bar and the elapsed label run by themselves from the start
// date (now − displayed position).
ui::View ProgressBlock(const OrvelNowPlayingEntry& entry, std::int64_t displayedProgressMs, std::int64_t durationMs,
                       TimeLabels labels, Date now);

// The block for the entry at `now`, or an empty view when the entry has no usable progress.
ui::View ProgressBlockIfAvailable(const OrvelNowPlayingEntry& entry, TimeLabels labels, Date now);

}  // namespace orvel
