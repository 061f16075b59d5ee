/*
 * Holds the widget's current frame and paints it with short-lived overlays: the fade of a replaced
 * symbol, the dark highlight of a pressed control and the sign for a press that was not sent.
 * Methods and timers change this state and ask for a repaint through the invalidate callback;
 * paint then draws whatever the state says at that moment. Live elements are instead redrawn into
 * the stored frame itself, on a timer that is set again after each new frame or redraw.
 */
#include "app/widgets/window/frame_presenter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/system/clock.h"
#include "ui/hit_test.h"
#include "ui/live_redraw.h"

namespace orvel::app {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr auto crossFadeDuration = Milliseconds(200);
constexpr auto pressedHighlightMinimum = Milliseconds(120);
constexpr auto animationFrame = Milliseconds(16);
constexpr auto notSentSignDuration = Milliseconds(2500);

ui::Rect unionOf(const ui::Rect& a, const ui::Rect& b) {
    double left = std::min(a.x, b.x);
    double top = std::min(a.y, b.y);
    return {left, top, std::max(a.maxX(), b.maxX()) - left, std::max(a.maxY(), b.maxY()) - top};
}

// The surface is in pixels and the context in points: at scale 2, a surface 600 pixels wide covers
// 300 points. The context stays scaled afterwards, so callers wrap this in cairo_save and
// cairo_restore.
void paintFrame(cairo_t* cr, const ui::RenderedFrame& frame, double alpha) {
    const double scale = frame.scale();
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, frame.surface(), 0, 0);
    cairo_paint_with_alpha(cr, alpha);
}

void roundedRectPath(cairo_t* cr, const ui::Rect& area) {
    // Half the shorter side makes the short ends semicircles, and a square area a circle.
    double radius = std::min(area.width, area.height) / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, area.maxX() - radius, area.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, area.maxX() - radius, area.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, area.x + radius, area.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, area.x + radius, area.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillRoundedRect(cairo_t* cr, const ui::Rect& area) {
    roundedRectPath(cr, area);
    cairo_fill(cr);
}

// A red outline just inside the control and a small "!" badge at its top right corner, both
// within the control's frame so that redrawing the frame clears them.
void paintNotSentSign(cairo_t* cr, const ui::Rect& area) {
    constexpr double lineWidth = 2;
    if (area.width <= 2 * lineWidth || area.height <= 2 * lineWidth) return;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.91, 0.22, 0.16, 0.95);
    cairo_set_line_width(cr, lineWidth);
    roundedRectPath(cr, {area.x + lineWidth / 2, area.y + lineWidth / 2, area.width - lineWidth, area.height - lineWidth});
    cairo_stroke(cr);
    // A quarter of the shorter side, within limits: a control 24 points high gets a radius of 6,
    // one of 100 by 100 gets 7 rather than 25.
    double radius = std::clamp(std::min(area.width, area.height) / 4, 3.0, 7.0);
    double centerX = area.maxX() - radius;
    double centerY = area.y + radius;
    cairo_arc(cr, centerX, centerY, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, std::max(1.0, radius / 3.5));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, centerX, centerY - radius * 0.5);
    cairo_line_to(cr, centerX, centerY + radius * 0.1);
    cairo_stroke(cr);
    cairo_arc(cr, centerX, centerY + radius * 0.5, std::max(0.6, radius / 6), 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

// The timers' callbacks capture this, so the presenter must stay at the same address while one is
// pending.
FramePresenter::FramePresenter(FramePresenterCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

// The fade is set up before current_ is replaced, because it needs the old symbol's area and takes
// over the old frame. It needs equal pixel sizes, as both frames are painted from the same origin.
// A not-sent sign outlives the change of frame, while a press highlight does not.
void FramePresenter::present(WidgetFrame frame) {
    fadeStep_.cancel();
    fadingFrom_.reset();
    if (current_ && current_->replacedSymbol && frame.replacedSymbol &&
        current_->replacedSymbol->name != frame.replacedSymbol->name &&
        current_->frame.pixelWidth() == frame.frame.pixelWidth() && current_->frame.pixelHeight() == frame.frame.pixelHeight()) {
        // The replace effect: the old symbol fades out over the new one.
        fadeArea_ = unionOf(current_->replacedSymbol->area, frame.replacedSymbol->area);
        fadingFrom_ = std::move(current_->frame);
        fadeStart_ = Clock::now();
        fadeStep_.start(animationFrame, [this] { stepFade(); });
    }
    current_ = std::move(frame);
    pressedArea_.reset();
    ++statistics_.frames;
    callbacks_.invalidate(std::nullopt);
    scheduleLiveRedraw();
}

void FramePresenter::stepFade() {
    // Invalidating before the end check makes the last step ask for one more repaint, which shows
    // the new frame without the old one.
    callbacks_.invalidate(fadeArea_);
    if (Clock::now() - fadeStart_ >= crossFadeDuration) {
        fadingFrom_.reset();
        return;
    }
    fadeStep_.start(animationFrame, [this] { stepFade(); });
}

void FramePresenter::paint(cairo_t* cr) {
    if (!current_) return;
    cairo_save(cr);
    // SOURCE replaces what the context held, transparent pixels included, rather than blending
    // over it. The restore brings back the earlier operator for the overlays.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    paintFrame(cr, current_->frame, 1);
    cairo_restore(cr);

    if (fadingFrom_) {
        double progress = std::chrono::duration<double>(Clock::now() - fadeStart_) /
                          std::chrono::duration<double>(crossFadeDuration);
        // A repaint can come after the fade's time is up but before stepFade drops the old frame.
        // At 50 ms progress is 0.25, so the old symbol is painted at 0.75.
        if (progress < 1) {
            cairo_save(cr);
            cairo_rectangle(cr, fadeArea_.x, fadeArea_.y, fadeArea_.width, fadeArea_.height);
            cairo_clip(cr);
            paintFrame(cr, *fadingFrom_, 1 - progress);
            cairo_restore(cr);
        }
    }
    if (pressedArea_) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
        fillRoundedRect(cr, *pressedArea_);
        cairo_restore(cr);
    }
    if (notSentArea_) paintNotSentSign(cr, *notSentArea_);

    // Only the first paint of a frame is recorded; repaints for overlays or live elements keep its
    // time.
    if (paintedFrames_ != statistics_.frames) {
        paintedFrames_ = statistics_.frames;
        statistics_.presented = current_->content;
        statistics_.presentedAt = platform::now().secondsSince1970();
    }
}

void FramePresenter::press(ui::Point point) {
    if (!current_) return;
    std::optional<ui::ButtonHit> hit = ui::hitTest(*current_->tree, point);
    if (!hit || hit->disabled || isClickActionLayer(*current_->tree, hit->node)) return;
    // A clear still pending from an earlier release would remove the new highlight too soon.
    pressedClear_.cancel();
    pressedArea_ = hit->frame;
    pressedAt_ = Clock::now();
    callbacks_.invalidate(hit->frame);
}

void FramePresenter::releasePress() {
    if (!pressedArea_) return;
    auto shown = Clock::now() - pressedAt_;
    // A press released after 50 ms keeps its highlight for 70 ms more, so that a quick tap is
    // still seen.
    auto left = shown >= pressedHighlightMinimum ? Milliseconds(0)
                                                 : std::chrono::duration_cast<Milliseconds>(pressedHighlightMinimum - shown);
    pressedClear_.start(left, [this] {
        // present may have dropped the highlight while this timer was pending.
        if (!pressedArea_) return;
        callbacks_.invalidate(*pressedArea_);
        pressedArea_.reset();
    });
}

void FramePresenter::showNotSent(ui::Rect area) {
    // The old area is about to be overwritten, so its repaint is requested first; otherwise a sign
    // on another control could stay visible.
    if (notSentArea_) callbacks_.invalidate(*notSentArea_);
    notSentArea_ = area;
    callbacks_.invalidate(area);
    notSentClear_.start(notSentSignDuration, [this] {
        if (!notSentArea_) return;
        callbacks_.invalidate(*notSentArea_);
        notSentArea_.reset();
    });
}

// Once a second while something live is shown, just after the timer text's next whole second.
void FramePresenter::scheduleLiveRedraw() {
    liveRedraw_.cancel();
    if (!current_ || !hasLiveElements(*current_->tree)) return;
    std::optional<Date> anchor;
    for (const ui::LaidOutNode& node : current_->tree->nodes) {
        // With several timers the last node's start sets the rhythm.
        if (node.timerStart) anchor = *node.timerStart;
    }
    double delayMs = 1000;
    if (anchor) {
        double elapsed = platform::now().secondsSince(*anchor);
        // At 12.3 s elapsed the fraction is 0.3 and the delay 705 ms. floor keeps the fraction
        // from 0 up to 1 for a start still to come as well: -0.25 gives 0.75, a delay of 255 ms.
        double fraction = elapsed - std::floor(elapsed);
        delayMs = (1.0 - fraction) * 1000.0 + 5;
    }
    // Every window showing the same entry is due at the same moment: they share the wake-up.
    auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(std::clamp(delayMs, 1.0, 1005.0)));
    liveRedraw_.start(Clock::now() + delay, [this] { redrawLive(); });
}

void FramePresenter::redrawLive() {
    if (!current_) return;
    auto started = Clock::now();
    ui::redrawLiveElements(current_->frame, *current_->tree, platform::now());
    for (const ui::Rect& area : current_->frame.liveElementAreas()) callbacks_.invalidate(area);
    statistics_.lastLiveRedrawMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    ++statistics_.liveRedraws;
    // A new frame schedules the next live redraw itself.
    if (current_->frame.hasLiveElementsInsideEffects()) return callbacks_.needsNewFrame();
    // The delay is worked out afresh from the clock, so with a timer shown one late redraw does
    // not push back the following ones.
    scheduleLiveRedraw();
}

}  // namespace orvel::app
