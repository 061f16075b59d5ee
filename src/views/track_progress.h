#pragma once
#include <cstdint>
#include <string>

#include "platform/system/date.h"
#include "widget/now_playing_entry.h"

namespace orvel {

// The position the widget shows: the stored one, moved forward by the time passed since it was
// stored while playing, and kept within 0 and the duration. Never overflows: out-of-range
// intermediate values are clamped to the nearest representable one.
std::int64_t currentProgressMs(const OrvelNowPlayingEntry& entry, std::int64_t progressMs, std::int64_t durationMs,
                               Date now);

// "M:SS", or "H:MM:SS" from one hour on. Negative and sub-second values give "0:00".
std::string formatTrackTime(std::int64_t milliseconds);

// The entry has a position and a usable duration (at least 1 ms).
bool isProgressAvailable(const OrvelNowPlayingEntry& entry);

// The bar and the elapsed label run by themselves: playing and not yet at the end.
bool isProgressLive(const OrvelNowPlayingEntry& entry, std::int64_t displayedProgressMs);

}  // namespace orvel
