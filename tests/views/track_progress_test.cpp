/*
 * Checks the progress arithmetic on hand-made entries, without laying out a widget. It covers
 * extrapolating a stored position to a given moment, formatting milliseconds as track time, and
 * deciding whether progress can be shown and whether it should run live. The moment is passed in
 * as an argument, so the results do not depend on the system clock.
 */
#include "views/track_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvel {
namespace {

using State = PlaybackSnapshot::State;
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// An arbitrary fixed instant; the expected values depend only on the distance from it.
const Date updatedAt = Date::fromSecondsSince1970(1'800'000'000.0);

struct ProgressCase {
    const char* name;
    State state;
    // May be negative, infinite or not a number; the function still has to return a position
    // within the track.
    double secondsSinceUpdate;  // now − playbackUpdatedAt
    std::int64_t progressMs;
    std::int64_t durationMs;
    std::int64_t expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgressCase& value, std::ostream* os) { *os << value.name; }

class CurrentProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(CurrentProgressTest, ExtrapolatesAndClamps) {
    const ProgressCase& c = GetParam();
    OrvelNowPlayingEntry entry;
    entry.state = c.state;
    entry.playbackUpdatedAt = updatedAt;
    // The odd intervals travel through the date itself, so the function meets them when it
    // subtracts the two dates.
    Date now = updatedAt.addingSeconds(c.secondsSinceUpdate);
    // Position and duration are separate arguments; the entry supplies only the state and the
    // update time, and its own optional fields stay unset.
    EXPECT_EQ(currentProgressMs(entry, c.progressMs, c.durationMs, now), c.expected);
}

// Elapsed time counts only while playing, and the sum is clamped to 0 and the duration. 10,000 ms
// plus 5 s gives 15,000, and 0.0019 s is 1.9 ms, cut to 1. In SumOverflowSaturates, 9.3e15 s is
// 9.3e18 ms, above the 64-bit maximum of about 9.22e18, and the stored position is just 5 below
// that maximum, so neither the conversion nor the addition may wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentProgressTest,
    testing::Values(
        ProgressCase{"PlayingAddsElapsed", State::playing, 5.0, 10'000, 200'000, 15'000},
        ProgressCase{"PlayingTruncatesSubMillisecond", State::playing, 0.0019, 10'000, 200'000, 10'001},
        ProgressCase{"PausedKeepsStored", State::paused, 5.0, 61'500, 200'000, 61'500},
        ProgressCase{"IdleKeepsStored", State::idle, 5.0, 1'000, 200'000, 1'000},
        ProgressCase{"UnavailableKeepsStored", State::unavailable, 5.0, 1'000, 200'000, 1'000},
        ProgressCase{"ClockBehindAddsNothing", State::playing, -30.0, 10'000, 200'000, 10'000},
        ProgressCase{"NegativeStoredShowsZero", State::paused, 0.0, -500, 200'000, 0},
        ProgressCase{"PastDurationShowsDuration", State::playing, 300.0, 10'000, 200'000, 200'000},
        ProgressCase{"StoredBeyondDurationShowsDuration", State::paused, 0.0, 250'000, 200'000, 200'000},
        ProgressCase{"HugeIntervalSaturates", State::playing, 1e300, 10'000, 200'000, 200'000},
        ProgressCase{"InfiniteIntervalSaturates", State::playing, INFINITY, 10'000, 200'000, 200'000},
        ProgressCase{"NotANumberAddsNothing", State::playing, NAN, 10'000, 200'000, 10'000},
        ProgressCase{"SumOverflowSaturates", State::playing, 9.3e15, int64Max - 5, int64Max, int64Max},
        ProgressCase{"MostNegativeStoredShowsZero", State::playing, -1e300, int64Min, 200'000, 0}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(FormatTrackTime, FormatsMinutesAndHours) {
    struct Case {
        std::int64_t milliseconds;
        const char* expected;
    };
    // Part seconds are dropped, so 999 ms is still 0:00. Minutes are padded to two digits only
    // after an hours field: 3,723,000 ms is 3,723 s, or 1 h 2 min 3 s. Hours have no upper width,
    // and negative input shows as zero, including the minimum value, which cannot be negated in 64
    // bits.
    const Case cases[] = {
        {0, "0:00"},          {-5'000, "0:00"},     {999, "0:00"},         {1'000, "0:01"},
        {61'500, "1:01"},     {200'000, "3:20"},    {3'599'999, "59:59"},  {3'600'000, "1:00:00"},
        {3'723'000, "1:02:03"}, {36'000'000, "10:00:00"}, {int64Min, "0:00"},
        {int64Max, "2562047788015:12:55"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTrackTime(c.milliseconds), c.expected) << c.milliseconds;
}

TEST(ProgressAvailability, NeedsPositionAndPositiveDuration) {
    OrvelNowPlayingEntry entry;
    // Position zero is a real position, and 1 ms is the shortest duration that counts.
    entry.progressMs = 0;
    entry.durationMs = 1;
    EXPECT_TRUE(isProgressAvailable(entry));
    entry.durationMs = 0;
    EXPECT_FALSE(isProgressAvailable(entry));
    entry.durationMs = -3;
    EXPECT_FALSE(isProgressAvailable(entry));
    entry.durationMs.reset();
    EXPECT_FALSE(isProgressAvailable(entry));
    // Restores a valid duration, so the missing position is the only reason left for the false
    // result.
    entry.durationMs = 200'000;
    entry.progressMs.reset();
    EXPECT_FALSE(isProgressAvailable(entry));
}

// The end is exclusive: for a 200,000 ms track 199,999 is the last live position, and at 200,000
// the bar is no longer live.
TEST(ProgressLiveness, LiveOnlyWhilePlayingBeforeTheEnd) {
    OrvelNowPlayingEntry entry;
    entry.durationMs = 200'000;
    entry.state = State::playing;
    EXPECT_TRUE(isProgressLive(entry, 199'999));
    EXPECT_FALSE(isProgressLive(entry, 200'000));
    // At this position a playing track would be live, so the state alone decides here.
    entry.state = State::paused;
    EXPECT_FALSE(isProgressLive(entry, 1'000));
}

}  // namespace
}  // namespace orvel
