#include "app/widgets/window/widget_window.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "app/widgets/window/frame_presenter.h"
#include "app/widgets/window/freed_memory.h"
#include "app/widgets/window/one_shot_timeout.h"
#include "app/widgets/window/window_intents.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/desktop/desktop_window.h"
#include "platform/dispatch/concurrent_queue.h"
#include "platform/dispatch/main_thread.h"
#include "platform/system/clock.h"
#include "ui/hit_test.h"
#include "views/widget_rendering.h"

namespace orvel::app {
namespace {

constexpr auto positionSaveDelay = std::chrono::milliseconds(500);

// The key depends on the family alone, so two windows of one family share a single remembered
// place, and the last one saved wins.
std::string positionKey(platform::WidgetFamily family) {
    return "desktop.windowPosition." + std::string(platform::rawValue(family));
}

platform::WindowRect windowRect(const ui::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// The windows' frames are built one after another, each drawn in bands on the concurrent queue:
// the first window's new frame is on screen first instead of all of them contending at once.
struct FrameBuilds {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool draining = false;
    platform::DispatchGroup group;
};

// Never destroyed: a build may still run as the process ends.
FrameBuilds& frameBuilds() {
    static FrameBuilds* builds = new FrameBuilds();
    return *builds;
}

// Appends the build and starts a drain task only if none is running. With builds A, B and C queued
// in quick succession, A starts the task and B and C merely join the queue; the one task runs all
// three in order.
void buildInTurn(std::function<void()> build) {
    FrameBuilds& builds = frameBuilds();
    {
        std::lock_guard lock(builds.mutex);
        builds.waiting.push_back(std::move(build));
        if (builds.draining) return;
        builds.draining = true;
    }
    platform::dispatchAsync(builds.group, [&builds] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(builds.mutex);
                if (builds.waiting.empty()) {
                    // Cleared under the same lock that found the queue empty. Otherwise a build
                    // pushed between the two steps would see draining still true, return, and wait
                    // with no task to run it.
                    builds.draining = false;
                    return;
                }
                next = std::move(builds.waiting.front());
                builds.waiting.pop_front();
            }
            // Runs with the mutex released, so the main thread can queue another build without
            // waiting for this one to finish drawing.
            next();
        }
    });
}

}  // namespace

struct WidgetWindow::State {
    WidgetWindowSettings settings;
    std::unique_ptr<platform::DesktopWindow> window;
    std::optional<OrvelNowPlayingEntry> entry;
    int scale = 1;
    double lastRenderMs = 0;
    FramePresenter presenter;
    std::optional<platform::WindowPoint> movedTo;
    OneShotTimeout positionSave;
    // A frame is built off the main loop (layout, drawing, artwork decode), one at a time; a
    // request meanwhile builds again, from the newest entry, once that one is shown.
    bool building = false;
    bool buildAgain = false;
    // The entry's artwork differs from the one on screen: once the frame with the new one is
    // shown, the old picture's memory is given back.
    bool artworkReplaced = false;
    // The value is never read; only its ownership counts. Background work holds a weak_ptr, which
    // expires when State is destroyed, and must test it before using the captured this.
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);

    // The window is still null here, because the WidgetWindow constructor creates it afterwards.
    // The redraw callback dereferences it, so the presenter must not ask for a redraw before then.
    explicit State(const WidgetWindowSettings& settings)
        : settings(settings),
          presenter({[this](std::optional<ui::Rect> area) {
                         if (area) window->redraw(windowRect(*area));
                         else window->redraw();
                     },
                     [this] { render(); }}) {}

    void render() {
        if (!entry) return;
        if (building) {
            buildAgain = true;
            return;
        }
        building = true;
        const bool releasesArtwork = std::exchange(artworkReplaced, false);
        // The window may be gone by the time the frame is built; both ends run on the main thread.
        buildInTurn([this, alive = std::weak_ptr<const bool>(lifetime), entry = *entry, family = settings.family,
                     size = settings.size, scale = scale, releasesArtwork] {
            auto frame = std::make_shared<WidgetFrame>(buildWidgetFrame(entry, family, size, scale, platform::now()));
            auto name = std::make_shared<std::string>("Now Playing: " + entry.title + ", " + entry.artist);
            platform::runOnMainThread([this, alive, frame, name, releasesArtwork] {
                if (alive.expired()) return;
                built(std::move(*frame), std::move(*name));
                // The last frame with the old picture went as this one was presented.
                if (releasesArtwork) returnFreedMemoryInBackground();
            });
        });
    }

    // The order matters: building is cleared first, or the render at the end would only set
    // buildAgain again. The accessible elements are read from the tree before the frame is moved
    // into the presenter.
    void built(WidgetFrame frame, std::string accessibleName) {
        building = false;
        lastRenderMs = frame.buildMs;
        window->setAccessibleElements(
            accessibleElements(frame.tree, [this](const platform::Intent& intent, const ui::Rect& area) {
                pressFromKeyboard(intent, area);
            }));
        window->setAccessibleName(accessibleName);
        presenter.present(std::move(frame));
        if (buildAgain) {
            buildAgain = false;
            render();
        }
    }

    void show(const OrvelNowPlayingEntry& next) {
        bool unchanged = entry && (presenter.tree() || building) && samePicture(*entry, next);
        // The same picture has the same artwork; only another one is worth comparing.
        if (!unchanged && entry && entry->artworkData != next.artworkData) artworkReplaced = true;
        // Built anew rather than assigned: an assignment would keep the old artwork's capacity,
        // a large cover's block held for as long as smaller ones follow it.
        entry.emplace(next);
        if (!unchanged) render();
    }

    void clicked(platform::WindowPoint point) {
        presenter.releasePress();
        if (!presenter.tree()) return;
        std::optional<platform::Intent> intent = widgetIntentForTap(*presenter.tree(), {point.x, point.y});
        if (!intent) return;
        std::optional<ui::ButtonHit> hit = ui::hitTest(*presenter.tree(), {point.x, point.y});
        // A tap can yield an intent without hitting a button; the whole widget then counts as the
        // pressed area.
        perform(*intent, hit ? hit->frame : ui::Rect{0, 0, settings.size.width, settings.size.height});
    }

    // A key or a screen reader pressed a button: it performs as a click on it would, and shows it.
    void pressFromKeyboard(const platform::Intent& intent, const ui::Rect& area) {
        // Presses the middle of the button, as a pointer would: an area at 10,20 of size 40 by 30
        // is pressed at 30,35.
        presenter.press({area.x + area.width / 2, area.y + area.height / 2});
        presenter.releasePress();
        perform(intent, area);
    }

    void perform(const platform::Intent& intent, const ui::Rect& pressed) {
        // The window may be gone by the time the press is done; both run on the main thread.
        performInBackground(intent, [this, alive = std::weak_ptr<const bool>(lifetime), pressed](
                                        std::vector<SharedStoreWriteFault> faults) {
            if (!alive.expired() && pressWasNotSent(faults)) presenter.showNotSent(pressed);
        });
    }

    platform::PointerTarget pointerTarget(platform::WindowPoint point) const {
        platform::PointerTarget target;
        if (!presenter.tree()) return target;
        std::optional<ui::ButtonHit> hit = ui::hitTest(*presenter.tree(), {point.x, point.y});
        if (!hit || hit->disabled) return target;
        target.area = windowRect(hit->frame);
        target.tooltip = intentDisplayName(hit->intent);
        if (!isClickActionLayer(*presenter.tree(), hit->node)) target.shape = platform::PointerShape::hand;
        return target;
    }

    void savePosition() {
        if (!movedTo) return;
        // Stored as "X,Y", the form rememberedWindowPosition parses. The casts drop any fraction
        // toward zero, so 120.7 becomes 120 and -3.9 becomes -3.
        platform::DefaultsSuite::standard().setObject(positionKey(settings.family),
                                                      std::to_string(static_cast<long long>(movedTo->x)) + "," +
                                                          std::to_string(static_cast<long long>(movedTo->y)));
    }

    // A drag moves the window many times a second; the place is stored once it has come to rest.
    void moved(platform::WindowPoint position) {
        movedTo = position;
        positionSave.start(positionSaveDelay, [this] { savePosition(); });
    }
};

namespace {

void keyPressed(platform::WindowKey key) {
    OrvelPlaybackAction action = OrvelPlaybackAction::togglePlayback;
    if (key == platform::WindowKey::left) action = OrvelPlaybackAction::previous;
    if (key == platform::WindowKey::right) action = OrvelPlaybackAction::next;
    if (std::optional<platform::Intent> intent = playbackIntent(action)) performInBackground(*intent);
}

}  // namespace

// The callbacks keep a reference to State, which stays valid if the WidgetWindow pointer member
// moves, because State lives on the heap and owns the window that holds them.
WidgetWindow::WidgetWindow(const WidgetWindowSettings& settings) : state_(std::make_unique<State>(settings)) {
    State& state = *state_;
    platform::DesktopWindowOptions options;
    options.title = "Now Playing";
    options.width = static_cast<int>(std::lround(settings.size.width));
    options.height = static_cast<int>(std::lround(settings.size.height));
    if (settings.position) options.position = platform::WindowPoint{settings.position->x, settings.position->y};
    options.appendOutline = [size = settings.size](cairo_t* cr) { appendWidgetOutline(cr, size); };

    platform::DesktopWindowCallbacks callbacks;
    callbacks.draw = [&state](cairo_t* cr) { state.presenter.paint(cr); };
    callbacks.pressed = [&state](platform::WindowPoint point) { state.presenter.press({point.x, point.y}); };
    callbacks.clicked = [&state](platform::WindowPoint point) { state.clicked(point); };
    callbacks.pressCancelled = [&state] { state.presenter.releasePress(); };
    callbacks.pointerTarget = [&state](platform::WindowPoint point) { return state.pointerTarget(point); };
    callbacks.keyPressed = keyPressed;
    callbacks.moved = [&state](platform::WindowPoint position) { state.moved(position); };
    callbacks.scaleChanged = [&state](int scale) {
        // Clamped so that a frame is never built at scale 0. A change during a build leads to
        // another build at the new scale.
        state.scale = std::max(1, scale);
        state.render();
    };
    state.window = std::make_unique<platform::DesktopWindow>(options, std::move(callbacks));
}

// A place not yet stored when the window closes is stored now.
WidgetWindow::~WidgetWindow() { state_->positionSave.fireNow(); }

// Records the scale but requests no frame. Call it before the first show(entry), or that entry is
// built at the initial scale of 1 unless scaleChanged has come first.
void WidgetWindow::start() {
    state_->window->show();
    state_->scale = std::max(1, state_->window->scale());
}

void WidgetWindow::show(const OrvelNowPlayingEntry& entry) { state_->show(entry); }

WindowDescription WidgetWindow::describe() const {
    const State& state = *state_;
    const PresentationStatistics& presented = state.presenter.statistics();
    WindowDescription description;
    description.family = state.settings.family;
    description.presented = presented.presented;
    description.presentedAt = presented.presentedAt;
    description.renders = presented.frames;
    description.liveRedraws = presented.liveRedraws;
    description.lastLiveRedrawMs = presented.lastLiveRedrawMs;
    description.lastRenderMs = state.lastRenderMs;
    description.scale = state.scale;
    if (const ui::LaidOutTree* tree = state.presenter.tree()) {
        for (const ui::ButtonHit& button : ui::allButtons(*tree)) {
            // The mark is matched by exact frame, the same rectangle perform passed to
            // showNotSent. With no failed press the optional is empty and equals no button's
            // frame.
            description.buttons.push_back({intentDisplayName(button.intent), button.frame,
                                           state.presenter.notSentArea() == button.frame});
        }
    }
    description.x11Window = state.window->x11WindowId();
    return description;
}

void WidgetWindow::moveTo(ui::Point position) { state_->window->moveTo({position.x, position.y}); }

std::optional<ui::Point> WidgetWindow::draggedTo() const {
    if (!state_->movedTo) return std::nullopt;
    return ui::Point{state_->movedTo->x, state_->movedTo->y};
}

// Reads "120,45" as x 120 and y 45. The first number must end exactly at the comma and the second
// at the end of the text, so "120,45px" and "120 ,45" give nothing, as do infinite or NaN values.
std::optional<ui::Point> rememberedWindowPosition(platform::WidgetFamily family) {
    std::optional<std::string> text = platform::DefaultsSuite::standard().stringForKey(positionKey(family));
    if (!text) return std::nullopt;
    std::size_t comma = text->find(',');
    if (comma == std::string::npos) return std::nullopt;
    char* end = nullptr;
    double x = std::strtod(text->c_str(), &end);
    if (end != text->c_str() + comma) return std::nullopt;
    const char* second = text->c_str() + comma + 1;
    double y = std::strtod(second, &end);
    if (end == second || *end != '\0' || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return ui::Point{x, y};
}

}  // namespace orvel::app
