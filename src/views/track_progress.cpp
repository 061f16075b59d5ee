/*
 * Does the arithmetic behind the progress display: the current position, its text form, and
 * whether it exists or moves. currentProgressMs measures the time since the stored update,
 * converts it with clampedMilliseconds, adds it with saturatingAdd and then limits the sum, so
 * extreme dates or positions give a limit value and not an overflow.
 */
#include "views/track_progress.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace orvel {
namespace {

using Milliseconds = std::int64_t;
constexpr Milliseconds largest = std::numeric_limits<Milliseconds>::max();

// Truncates toward zero; a value that is not finite, or beyond the 64-bit range, becomes the
// nearest representable one (NaN has none and adds nothing).
Milliseconds clampedMilliseconds(double milliseconds) {
    // Has to come first: NaN fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(milliseconds)) return 0;
    // 2^63 is exactly representable as a double; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (milliseconds >= limit) return largest;
    if (milliseconds <= -limit) return std::numeric_limits<Milliseconds>::min();
    return static_cast<Milliseconds>(std::trunc(milliseconds));
}

Milliseconds saturatingAdd(Milliseconds left, Milliseconds right) {
    Milliseconds sum = 0;
    // Overflow needs two operands of the same sign, so the sign of `right` alone tells which end
    // was passed.
    if (__builtin_add_overflow(left, right, &sum)) return right > 0 ? largest : std::numeric_limits<Milliseconds>::min();
    return sum;
}

}  // namespace

std::int64_t currentProgressMs(const OrvelNowPlayingEntry& entry, std::int64_t progressMs, std::int64_t durationMs,
                               Date now) {
    Milliseconds extra = 0;
    if (entry.state == PlaybackSnapshot::State::playing) {
        Milliseconds elapsed = clampedMilliseconds(now.secondsSince(entry.playbackUpdatedAt) * 1000.0);
        // An update time later than `now` gives a negative span, which is ignored so that the
        // position never falls behind the stored one.
        if (elapsed > 0) extra = elapsed;
    }
    Milliseconds total = saturatingAdd(progressMs, extra);
    Milliseconds result = total > 0 ? total : 0;
    // Stored 170,000 ms plus 45,000 ms elapsed is 215,000; with a duration of 200,000 the result
    // is 200,000.
    if (result >= durationMs) result = durationMs;
    return result;
}

std::string formatTrackTime(std::int64_t milliseconds) {
    // Whole seconds, rounded down. 3,725,000 ms is 3,725 s and prints as "1:02:05"; 65,000 ms
    // prints as "1:05".
    long long seconds = milliseconds >= 1000 ? milliseconds / 1000 : 0;
    char text[48];
    if (milliseconds >= 3'600'000) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

bool isProgressAvailable(const OrvelNowPlayingEntry& entry) {
    return entry.progressMs.has_value() && entry.durationMs.has_value() && *entry.durationMs >= 1;
}

// Reaching the duration exactly already counts as not live, so a finished track gets the fixed
// views.
bool isProgressLive(const OrvelNowPlayingEntry& entry, std::int64_t displayedProgressMs) {
    return entry.state == PlaybackSnapshot::State::playing && entry.durationMs.has_value() &&
           displayedProgressMs < *entry.durationMs;
}

}  // namespace orvel
