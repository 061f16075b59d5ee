/*
 * Builds the playback bar and its optional time labels. ProgressBlockIfAvailable screens the
 * entry, brings the stored position up to `now` with currentProgressMs, and hands position and
 * duration to ProgressBlock, which picks between self-running views built from dates and fixed
 * views built from numbers.
 */
#include "views/progress_block.h"

#include "views/artwork_accent_color.h"
#include "views/track_progress.h"

namespace orvel {

ui::View ProgressBlock(const OrvelNowPlayingEntry& entry, std::int64_t displayedProgressMs, std::int64_t durationMs,
                       TimeLabels labels, Date now) {
    using namespace ui;
    const bool live = isProgressLive(entry, displayedProgressMs);
    // Dates the start back so that the span from start to `now` equals the displayed position. At
    // 30,000 ms of 200,000 ms, start is now − 30 s and end is now + 170 s.
    const Date start = now.addingSeconds(-static_cast<double>(displayedProgressMs) / 1000.0);
    const Date end = start.addingSeconds(static_cast<double>(durationMs) / 1000.0);

    View bar = (live ? progressView(start, end)
                     : progressView(static_cast<double>(displayedProgressMs), static_cast<double>(durationMs)))
                   .tint(artworkAccentColor(entry))
                   .id("progress.bar");
    View timeLabels = emptyView();
    if (labels == TimeLabels::shown) {
        View elapsed = (live ? timerText(start) : text(formatTrackTime(displayedProgressMs))).id("progress.elapsed");
        timeLabels = hstack({std::move(elapsed), spacer(), text(formatTrackTime(durationMs)).id("progress.total")})
                         .font(Font::textStyle(TextStyle::caption2))
                         .monospacedDigit()
                         .foregroundColor(Color::white(0.5))
                         .id("progress.labels");
    }
    return vstack(HorizontalAlignment::center, 3, {std::move(bar), std::move(timeLabels)}).id("progress");
}

ui::View ProgressBlockIfAvailable(const OrvelNowPlayingEntry& entry, TimeLabels labels, Date now) {
    // Must come before the two dereferences below: it guarantees that both optionals hold a value
    // and that the duration is at least 1 ms.
    if (!isProgressAvailable(entry)) return ui::emptyView();
    const std::int64_t duration = *entry.durationMs;
    const std::int64_t displayed = currentProgressMs(entry, *entry.progressMs, duration, now);
    return ProgressBlock(entry, displayed, duration, labels, now);
}

}  // namespace orvel
