#pragma once
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/widgets/window/one_shot_timeout.h"
#include "app/widgets/window/shared_wake_up.h"
#include "app/widgets/window/widget_frame.h"
#include "ui/geometry.h"

// Puts a widget's frames on screen: paints the current one, fades the play/pause symbol from
// the last one, highlights a pressed control (and marks one whose press was not sent), and
// redraws the live elements once a second.
namespace orvel::app {

struct FramePresenterCallbacks {
    // Part of the window (in points), or all of it, is to be painted again.
    std::function<void(std::optional<ui::Rect> area)> invalidate;
    // A live element changed where only a whole new frame can show it.
    std::function<void()> needsNewFrame;
};

struct PresentationStatistics {
    std::uint64_t frames = 0;
    std::uint64_t liveRedraws = 0;
    double lastLiveRedrawMs = 0;
    // The content of the last frame painted on screen, and when it first was.
    FrameContent presented;
    double presentedAt = 0;
};

class FramePresenter {
public:
    explicit FramePresenter(FramePresenterCallbacks callbacks);

    void present(WidgetFrame frame);
    // Paints the window (in points) from the current frame.
    void paint(cairo_t* cr);
    // A press on the control under the point highlights it; the click-action layer is no control.
    void press(ui::Point point);
    // The highlight stays at least a moment, so that a quick click still shows it.
    void releasePress();
    // Marks a pressed control whose command never reached the host application, for a moment.
    void showNotSent(ui::Rect area);
    std::optional<ui::Rect> notSentArea() const { return notSentArea_; }

    const ui::LaidOutTree* tree() const { return current_ ? current_->tree.get() : nullptr; }
    const PresentationStatistics& statistics() const { return statistics_; }

private:
    void scheduleLiveRedraw();
    void redrawLive();
    void stepFade();

    FramePresenterCallbacks callbacks_;
    std::optional<WidgetFrame> current_;
    std::uint64_t paintedFrames_ = 0;

    std::optional<ui::RenderedFrame> fadingFrom_;
    ui::Rect fadeArea_{};
    std::chrono::steady_clock::time_point fadeStart_{};
    OneShotTimeout fadeStep_;

    std::optional<ui::Rect> pressedArea_;
    std::chrono::steady_clock::time_point pressedAt_{};
    OneShotTimeout pressedClear_;

    std::optional<ui::Rect> notSentArea_;
    OneShotTimeout notSentClear_;

    SharedWakeUp liveRedraw_;
    PresentationStatistics statistics_;
};

}  // namespace orvel::app
