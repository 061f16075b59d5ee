/*
 * Keeps one now-playing widget on the desktop: it asks the provider for an entry, lays it out and
 * draws it into an offscreen frame, and copies that frame whenever the window has to be painted.
 * The path runs from requestTimeline through showEntry to render; draw lays only the fade and the
 * pressed highlight over the finished frame. GLib timers and window callbacks share one State
 * without a lock, so they have to run on the same thread. start reads the scale before the first
 * request, so that the first frame gets the right resolution.
 */
#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "app/window_host_intents.h"
#include "app/window_host_widget.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/desktop/desktop_window.h"
#include "platform/system/clock.h"
#include "platform/system/json_writer.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/render_state.h"
#include "views/widget_rendering.h"
#include "widget/now_playing_provider.h"

namespace orvel::app {
namespace {

// With a step every 16 ms, a 200 ms fade takes about a dozen repaints.
constexpr auto crossFadeDuration = std::chrono::milliseconds(200);
constexpr auto pressedHighlightMinimum = std::chrono::milliseconds(120);
constexpr guint animationFrameMs = 16;
constexpr guint positionSaveDelayMs = 500;

using Clock = std::chrono::steady_clock;

// savePosition and rememberedWindowPosition both build their key here, so each family has one
// stored place, and a changed prefix would leave the places already stored unfound.
std::string positionKey(platform::WidgetFamily family) {
    return "desktop.windowPosition." + std::string(platform::rawValue(family));
}

platform::WindowRect windowRect(const ui::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// The entry as the picture shows it: the build time alone changes nothing on screen.
bool samePicture(const OrvelNowPlayingEntry& left, const OrvelNowPlayingEntry& right) {
    // Giving the copy the other entry's date leaves the comparison to all the remaining fields, so
    // a field added to the entry counts as visible unless it is evened out here as well.
    OrvelNowPlayingEntry undated = left;
    undated.date = right.date;
    return undated == right;
}

// The play/pause symbol: the one symbol drawn with the replace transition.
struct ReplacedSymbol {
    std::string name;
    ui::Rect area;
};

// Searches the nodes in order for one that carries the replace marker and has a symbol in its
// subtree; a marked node without a symbol is passed over. Nothing is returned when no node
// qualifies, and render then starts no fade.
std::optional<ReplacedSymbol> replacedSymbol(const ui::LaidOutTree& tree) {
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        const ui::LaidOutNode& node = tree.nodes[index];
        if (std::find(node.markers.begin(), node.markers.end(), "contentTransition.replace") == node.markers.end()) continue;
        // The symbol is this node or the first symbol inside it; the fade covers the button around it.
        for (std::size_t inner = index; inner < static_cast<std::size_t>(node.subtreeEnd); ++inner) {
            if (!tree.nodes[inner].symbolName) continue;
            ui::Rect area = node.frame;
            // Climbs to the nearest enclosing button and takes its frame. The climb starts at the
            // parent, so without a button above it the marked node's own frame stays the area. A
            // negative parent index ends the chain.
            for (int parent = node.parent; parent >= 0; parent = tree.nodes[static_cast<std::size_t>(parent)].parent) {
                if (tree.nodes[static_cast<std::size_t>(parent)].kind == ui::NodeKind::button) {
                    area = tree.nodes[static_cast<std::size_t>(parent)].frame;
                    break;
                }
            }
            return ReplacedSymbol{*tree.nodes[inner].symbolName, area};
        }
    }
    return std::nullopt;
}

// Decides whether the one-second timer runs at all: a tree with neither a progress interval nor a
// timer start costs no periodic redraws.
bool hasLiveElements(const ui::LaidOutTree& tree) {
    return std::any_of(tree.nodes.begin(), tree.nodes.end(),
                       [](const ui::LaidOutNode& node) { return node.progressInterval || node.timerStart; });
}

// The button that covers the whole widget is the click-action layer, not a control.
bool isClickActionLayer(const ui::LaidOutTree& tree, const ui::Rect& frame) {
    // Half a point of slack absorbs layout rounding: in a 300 by 150 tree a frame of 299.6 by 150
    // still counts as the layer, one of 299 by 150 does not.
    return frame.width >= tree.size.width - 0.5 && frame.height >= tree.size.height - 0.5;
}

}  // namespace

// Everything the callbacks work on. Timers get its raw address as their data, so it must stay at
// one address and outlive every source id it holds.
struct WidgetWindow::State {
    WidgetWindowSettings settings;
    std::unique_ptr<platform::DesktopWindow> window;
    OrvelNowPlayingProvider provider;

    // The newest entry received. It can be newer than the frame below, but then only in its date,
    // because any other difference leads to a new render.
    std::optional<OrvelNowPlayingEntry> entry;
    // The tree, frame and symbol come from the same render and are replaced together; hit tests on
    // the tree therefore match what the frame shows.
    std::shared_ptr<ui::LaidOutTree> tree;
    std::optional<ui::RenderedFrame> frame;
    std::optional<ReplacedSymbol> symbol;
    int scale = 1;

    // The previous frame, held only while its symbol fades out. The fade area is in points, like
    // the layout, and not in the frame's pixels.
    std::optional<ui::RenderedFrame> fadingFrom;
    ui::Rect fadeArea{};
    Clock::time_point fadeStart{};
    guint fadeSource = 0;

    std::optional<ui::Rect> pressedArea;
    Clock::time_point pressedAt{};
    guint pressedClearSource = 0;

    // In all the source ids zero means that no timer is pending; cancelSource and the callbacks
    // rely on that.
    guint reloadSource = 0;
    guint liveSource = 0;
    guint positionSaveSource = 0;
    std::optional<platform::WindowPoint> movedTo;

    // For describe(): what the last drawn frame showed.
    std::uint64_t renders = 0;
    std::uint64_t liveRedraws = 0;
    std::uint64_t timelineRequests = 0;
    // Goes up with each render, and draw copies it to presentedSerial. While the two differ, a
    // rendered frame has not been painted yet, and the presented fields still describe the one
    // before.
    std::uint64_t renderedSerial = 0;
    std::uint64_t presentedSerial = 0;
    std::string presentedTitle;
    std::string presentedState;
    std::string presentedSymbol;
    bool presentedHostActive = false;
    double presentedAt = 0;
    double lastLiveRedrawMs = 0;
    double lastTimelineRequestMs = 0;
    double lastRenderMs = 0;
};

namespace {

using State = WidgetWindow::State;

void requestTimeline(State& state);
void scheduleLiveRedraw(State& state);

// Accepts an id of zero and leaves zero behind, so it can be called before every re-arming. GLib
// complains about removing a source that no longer exists, which is why callbacks that end their
// source also clear its id.
void cancelSource(guint& source) {
    if (source) g_source_remove(source);
    source = 0;
}

gboolean reloadAtDate(gpointer data) {
    auto& state = *static_cast<State*>(data);
    // Cleared before the request, because requestTimeline cancels a pending id and then stores a
    // new one; clearing it afterwards would lose track of the new timer.
    state.reloadSource = 0;
    requestTimeline(state);
    return G_SOURCE_REMOVE;
}

gboolean stepFade(gpointer data) {
    auto& state = *static_cast<State*>(data);
    // The repaint is requested before the end check, so the last step also repaints the area and
    // no faint rest of the old symbol stays behind.
    state.window->redraw(windowRect(state.fadeArea));
    if (Clock::now() - state.fadeStart >= crossFadeDuration) {
        state.fadingFrom.reset();
        state.fadeSource = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Builds the tree, frame and symbol in locals first, because the fade decision needs the old and
// the new ones side by side. Without an entry it does nothing, so a scale change before the first
// timeline is merely recorded.
void render(State& state) {
    if (!state.entry) return;
    auto started = Clock::now();
    Date now = platform::now();
    auto tree = std::make_shared<ui::LaidOutTree>(layoutWidget(*state.entry, state.settings.family, state.settings.size, now));
    ui::RenderedFrame frame = renderWidget(*tree, state.scale, now);
    std::optional<ReplacedSymbol> symbol = replacedSymbol(*tree);
    state.lastRenderMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    // A fade still running is dropped, not blended: a second change within 200 ms starts over from
    // the latest full frame.
    cancelSource(state.fadeSource);
    state.fadingFrom.reset();
    // A fade needs a previous frame, a symbol in both and a changed name. The pixel sizes must
    // match too, since draw paints the old surface with the new frame's scale; after a scale
    // change the picture simply switches.
    if (state.frame && state.symbol && symbol && state.symbol->name != symbol->name &&
        state.frame->pixelWidth() == frame.pixelWidth() && state.frame->pixelHeight() == frame.pixelHeight()) {
        // The replace effect: the old symbol fades out over the new one.
        state.fadingFrom = std::move(state.frame);
        const ui::Rect& a = state.symbol->area;
        const ui::Rect& b = symbol->area;
        double left = std::min(a.x, b.x);
        double top = std::min(a.y, b.y);
        // The smallest rectangle around both buttons, in case the button moved or grew. With x
        // from 100 to 140 before and 104 to 148 now, the area starts at 100 and is 48 wide.
        state.fadeArea = {left, top, std::max(a.maxX(), b.maxX()) - left, std::max(a.maxY(), b.maxY()) - top};
        state.fadeStart = Clock::now();
        state.fadeSource = g_timeout_add(animationFrameMs, stepFade, &state);
    }

    state.tree = std::move(tree);
    state.frame = std::move(frame);
    state.symbol = std::move(symbol);
    // The highlight belongs to a button of the old tree, which may have moved. A clear timer still
    // pending then finds no area and does nothing.
    state.pressedArea.reset();
    ++state.renders;
    ++state.renderedSerial;
    state.window->setAccessibleElements(accessibleElements(state.tree));
    state.window->setAccessibleName("Now Playing: " + state.entry->title + ", " + state.entry->artist);
    state.window->redraw();
    scheduleLiveRedraw(state);
}

void showEntry(State& state, OrvelNowPlayingEntry entry) {
    // Compared before the move below overwrites the old entry. The new entry is stored even when
    // the picture is the same, and the running live timer carries on untouched.
    bool unchanged = state.entry && state.frame && samePicture(*state.entry, entry);
    state.entry = std::move(entry);
    if (!unchanged) render(state);
}

// Cancels the pending reload and arms a new one at the end, so an outside call through
// reloadTimeline replaces the scheduled one and does not start a second chain.
void requestTimeline(State& state) {
    cancelSource(state.reloadSource);
    ++state.timelineRequests;
    auto started = Clock::now();
    // The stale-process check runs inside and may end the process here.
    platform::Timeline<OrvelNowPlayingEntry> timeline = state.provider.getTimeline(state.settings.family);
    state.lastTimelineRequestMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Just the first entry is shown. An empty timeline leaves the current picture in place, and
    // the next reload is still scheduled.
    if (!timeline.entries.empty()) showEntry(state, timeline.entries.front());
    double seconds = timeline.reloadAfter.secondsSince(platform::now());
    // A reload date already past gives 0, which means the next turn of the main loop. The upper
    // bound of one day is 86,400,000 ms, well within a guint, so a very distant date cannot
    // overflow the conversion.
    guint delay = static_cast<guint>(std::clamp(seconds * 1000.0, 0.0, 24.0 * 3600 * 1000));
    state.reloadSource = g_timeout_add(delay, reloadAtDate, &state);
}

gboolean redrawLive(gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.liveSource = 0;
    if (!state.frame || !state.tree) return G_SOURCE_REMOVE;
    auto started = Clock::now();
    // Updates the live parts inside the existing frame, which spares a new layout each second. The
    // patches then tell which regions of the window need repainting.
    ui::redrawLiveElements(*state.frame, *state.tree, platform::now());
    const ui::RenderedFrame::State& frameState = state.frame->state();
    bool needsFullRender = false;
    for (const ui::LivePatch& patch : frameState.livePatches) {
        // A patch drawn offscreen asks for a whole new render, but only after the loop: frameState
        // refers into the frame that render replaces.
        if (patch.drawnOffscreen) needsFullRender = true;
        if (patch.region.empty()) continue;
        double scale = state.frame->scale();
        // Patch regions are in pixels and the window takes points: at scale 2 a region at x 40,
        // 100 wide, becomes x 20, 50 wide.
        state.window->redraw({patch.region.x / scale, patch.region.y / scale, patch.region.width / scale,
                              patch.region.height / scale});
    }
    state.lastLiveRedrawMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    ++state.liveRedraws;
    if (needsFullRender) {
        render(state);  // reschedules itself
        return G_SOURCE_REMOVE;
    }
    scheduleLiveRedraw(state);
    return G_SOURCE_REMOVE;
}

// Once a second while something live is shown, just after the timer text's next whole second.
void scheduleLiveRedraw(State& state) {
    cancelSource(state.liveSource);
    if (!state.tree || !hasLiveElements(*state.tree)) return;
    std::optional<Date> anchor;
    for (const ui::LaidOutNode& node : state.tree->nodes) {
        // With several timers the last one in the tree sets the beat. With only progress bars
        // there is no anchor, and the plain 1000 ms apply.
        if (node.timerStart) anchor = *node.timerStart;
    }
    double delayMs = 1000;
    if (anchor) {
        double elapsed = platform::now().secondsSince(*anchor);
        double fraction = elapsed - std::floor(elapsed);
        // At 12.3 s elapsed this gives 700 + 5 = 705 ms. The extra 5 ms put the redraw past the
        // boundary, so the text does not show the old second. Computing the delay anew each time
        // keeps late timers from adding up. Since floor rounds down, a start in the future works
        // as well: -0.3 s gives 305 ms.
        delayMs = (1.0 - fraction) * 1000.0 + 5;
    }
    state.liveSource = g_timeout_add(static_cast<guint>(std::clamp(delayMs, 1.0, 1005.0)), redrawLive, &state);
}

void draw(State& state, cairo_t* cr) {
    if (!state.frame) return;
    const double scale = state.frame->scale();
    cairo_save(cr);
    // The context counts in points and the surface in pixels, so the surface is scaled down by the
    // frame's scale.
    cairo_scale(cr, 1 / scale, 1 / scale);
    // SOURCE replaces what is there, alpha included; the default operator would let the widget's
    // translucent parts build up over earlier content.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, state.frame->state().surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    if (state.fadingFrom) {
        double progress = std::chrono::duration<double>(Clock::now() - state.fadeStart) /
                          std::chrono::duration<double>(crossFadeDuration);
        // The new frame is already painted underneath, and the old one goes over it with falling
        // opacity: after 50 ms progress is 0.25 and the old symbol is drawn at 0.75. This check
        // also hides the old frame when a paint comes after the end but before stepFade drops it.
        if (progress < 1) {
            cairo_save(cr);
            cairo_rectangle(cr, state.fadeArea.x, state.fadeArea.y, state.fadeArea.width, state.fadeArea.height);
            // Clipped before the scaling, because the fade area is in points. Outside it the new
            // frame shows at once.
            cairo_clip(cr);
            cairo_scale(cr, 1 / scale, 1 / scale);
            cairo_set_source_surface(cr, state.fadingFrom->state().surface, 0, 0);
            cairo_paint_with_alpha(cr, 1 - progress);
            cairo_restore(cr);
        }
    }
    if (state.pressedArea) {
        const ui::Rect& area = *state.pressedArea;
        // Half the shorter side makes the highlight a circle on a square button and a capsule on a
        // longer one: 120 by 40 gives end caps of radius 20. The four arcs run clockwise from the
        // top right, and cairo joins them with straight edges.
        double radius = std::min(area.width, area.height) / 2;
        cairo_save(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, area.maxX() - radius, area.y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, area.maxX() - radius, area.maxY() - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, area.x + radius, area.maxY() - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, area.x + radius, area.y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // Recorded here and not in render, so that describe reports what was painted. Repeated paints
    // of the same frame leave the presented time alone.
    if (state.presentedSerial != state.renderedSerial && state.entry) {
        state.presentedSerial = state.renderedSerial;
        state.presentedTitle = state.entry->title;
        state.presentedState = std::string(platform::rawValue(state.entry->state));
        state.presentedSymbol = state.symbol ? state.symbol->name : std::string();
        state.presentedHostActive = state.entry->isHostActive;
        state.presentedAt = platform::now().secondsSince1970;
    }
}

gboolean clearPressed(gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.pressedClearSource = 0;
    if (state.pressedArea) {
        state.window->redraw(windowRect(*state.pressedArea));
        state.pressedArea.reset();
    }
    return G_SOURCE_REMOVE;
}

void pressed(State& state, platform::WindowPoint point) {
    if (!state.tree) return;
    std::optional<ui::ButtonHit> hit = ui::hitTest(*state.tree, {point.x, point.y});
    if (!hit || hit->disabled || isClickActionLayer(*state.tree, hit->frame)) return;
    // A clear timer left from the previous release would otherwise cut this highlight short.
    cancelSource(state.pressedClearSource);
    state.pressedArea = hit->frame;
    state.pressedAt = Clock::now();
    state.window->redraw(windowRect(hit->frame));
}

// The highlight stays at least a moment, so that a quick click still shows it.
void releasePressed(State& state) {
    if (!state.pressedArea) return;
    auto shown = Clock::now() - state.pressedAt;
    // A button pressed for 30 ms keeps its highlight for another 90 ms; after 120 ms or more the
    // delay is 0 and the highlight goes on the next turn of the main loop.
    auto left = shown >= pressedHighlightMinimum ? std::chrono::milliseconds(0)
                                                 : std::chrono::duration_cast<std::chrono::milliseconds>(pressedHighlightMinimum - shown);
    cancelSource(state.pressedClearSource);
    state.pressedClearSource = g_timeout_add(static_cast<guint>(left.count()), clearPressed, &state);
}

void clicked(State& state, platform::WindowPoint point) {
    // Comes first, so the highlight ends whether or not the tap leads to an intent.
    releasePressed(state);
    if (!state.tree) return;
    if (std::optional<platform::Intent> intent = widgetIntentForTap(*state.tree, {point.x, point.y})) {
        performInBackground(*intent);
    }
}

platform::PointerTarget pointerTarget(const State& state, platform::WindowPoint point) {
    platform::PointerTarget target;
    if (!state.tree) return target;
    std::optional<ui::ButtonHit> hit = ui::hitTest(*state.tree, {point.x, point.y});
    if (!hit || hit->disabled) return target;
    target.area = windowRect(hit->frame);
    target.tooltip = intentDisplayName(hit->intent);
    // The click-action layer keeps its tooltip and area but not the hand, which is reserved for
    // real controls. Disabled buttons and empty spots get the default target.
    if (!isClickActionLayer(*state.tree, hit->frame)) target.shape = platform::PointerShape::hand;
    return target;
}

void keyPressed(State&, platform::WindowKey key) {
    // Any key passed on other than left and right toggles playback.
    OrvelPlaybackAction action = OrvelPlaybackAction::togglePlayback;
    if (key == platform::WindowKey::left) action = OrvelPlaybackAction::previous;
    if (key == platform::WindowKey::right) action = OrvelPlaybackAction::next;
    if (std::optional<platform::Intent> intent = playbackIntent(action)) performInBackground(*intent);
}

gboolean savePosition(gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.positionSaveSource = 0;
    if (!state.movedTo) return G_SOURCE_REMOVE;
    // The casts cut fractions off towards zero: 120.7 and 48.2 are stored as "120,48".
    platform::DefaultsSuite::standard().setObject(positionKey(state.settings.family),
                                                  std::to_string(static_cast<long long>(state.movedTo->x)) + "," +
                                                      std::to_string(static_cast<long long>(state.movedTo->y)));
    return G_SOURCE_REMOVE;
}

// A drag moves the window many times a second; the place is stored once it has come to rest.
void moved(State& state, platform::WindowPoint position) {
    state.movedTo = position;
    // Each move restarts the 500 ms wait, so a continuous drag writes nothing until it pauses.
    cancelSource(state.positionSaveSource);
    state.positionSaveSource = g_timeout_add(positionSaveDelayMs, savePosition, &state);
}

void scaleChanged(State& state, int scale) {
    // Held at 1 or more, since the scale sets the frame's pixel size and draw divides by it.
    state.scale = std::max(1, scale);
    render(state);
}

}  // namespace

WidgetWindow::WidgetWindow(const WidgetWindowSettings& settings) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.settings = settings;
    platform::DesktopWindowOptions options;
    options.title = "Now Playing";
    options.width = static_cast<int>(std::lround(settings.size.width));
    options.height = static_cast<int>(std::lround(settings.size.height));
    if (settings.position) options.position = platform::WindowPoint{settings.position->x, settings.position->y};
    options.appendOutline = [size = settings.size](cairo_t* cr) { appendWidgetOutline(cr, size); };

    platform::DesktopWindowCallbacks callbacks;
    // The callbacks refer to the State on the heap, not to this object, and the window that holds
    // them is itself owned by that State.
    callbacks.draw = [&state](cairo_t* cr) { draw(state, cr); };
    callbacks.pressed = [&state](platform::WindowPoint point) { pressed(state, point); };
    callbacks.clicked = [&state](platform::WindowPoint point) { clicked(state, point); };
    callbacks.pressCancelled = [&state] { releasePressed(state); };
    callbacks.pointerTarget = [&state](platform::WindowPoint point) { return pointerTarget(state, point); };
    callbacks.keyPressed = [&state](platform::WindowKey key) { keyPressed(state, key); };
    callbacks.moved = [&state](platform::WindowPoint position) { moved(state, position); };
    callbacks.scaleChanged = [&state](int scale) { scaleChanged(state, scale); };
    state.window = std::make_unique<platform::DesktopWindow>(options, std::move(callbacks));
}

WidgetWindow::~WidgetWindow() {
    State& state = *state_;
    // A window closed within half a second of a drag still has its move unsaved, so the pending
    // save is carried out now.
    if (state.positionSaveSource) {
        cancelSource(state.positionSaveSource);
        savePosition(&state);
    }
    // The other timers hold the raw State pointer as well; one left armed would fire into freed
    // memory.
    for (guint* source : {&state.reloadSource, &state.liveSource, &state.fadeSource, &state.pressedClearSource}) {
        cancelSource(*source);
    }
}

void WidgetWindow::start() {
    state_->window->show();
    state_->scale = std::max(1, state_->window->scale());
    requestTimeline(*state_);
}

void WidgetWindow::reloadTimeline() { requestTimeline(*state_); }

bool WidgetWindow::showsActiveHost() const { return state_->entry && state_->entry->isHostActive; }

// Mixes two moments: title, state, symbol, host flag and time are those of the last painted frame,
// while scale and buttons are the current ones. Before the first paint the texts are empty and the
// time is 0. If the JSON cannot be finished, the result is an empty object.
std::string WidgetWindow::describe() const {
    const State& state = *state_;
    json::JsonWriter writer;
    json::beginObject(writer);
    json::writeKey(writer, "family");
    json::writeString(writer, platform::rawValue(state.settings.family));
    json::writeKey(writer, "title");
    json::writeString(writer, state.presentedTitle);
    json::writeKey(writer, "state");
    json::writeString(writer, state.presentedState);
    json::writeKey(writer, "symbol");
    json::writeString(writer, state.presentedSymbol);
    json::writeKey(writer, "isHostActive");
    json::writeBoolean(writer, state.presentedHostActive);
    json::writeKey(writer, "presentedAt");
    json::writeDouble(writer, state.presentedAt);
    json::writeKey(writer, "renders");
    json::writeInt64(writer, static_cast<std::int64_t>(state.renders));
    json::writeKey(writer, "liveRedraws");
    json::writeInt64(writer, static_cast<std::int64_t>(state.liveRedraws));
    json::writeKey(writer, "lastLiveRedrawMs");
    json::writeDouble(writer, state.lastLiveRedrawMs);
    json::writeKey(writer, "lastTimelineRequestMs");
    json::writeDouble(writer, state.lastTimelineRequestMs);
    json::writeKey(writer, "lastRenderMs");
    json::writeDouble(writer, state.lastRenderMs);
    json::writeKey(writer, "timelineRequests");
    json::writeInt64(writer, static_cast<std::int64_t>(state.timelineRequests));
    json::writeKey(writer, "scale");
    json::writeInt64(writer, state.scale);
    json::writeKey(writer, "buttons");
    json::beginArray(writer);
    if (state.tree) {
        for (const ui::ButtonHit& button : ui::allButtons(*state.tree)) {
            json::beginObject(writer);
            json::writeKey(writer, "name");
            json::writeString(writer, intentDisplayName(button.intent));
            for (auto [key, value] : {std::pair{"x", button.frame.x}, std::pair{"y", button.frame.y},
                                      std::pair{"width", button.frame.width}, std::pair{"height", button.frame.height}}) {
                json::writeKey(writer, key);
                json::writeDouble(writer, value);
            }
            json::endObject(writer);
        }
    }
    json::endArray(writer);
    json::writeKey(writer, "x11Window");
    json::writeInt64(writer, static_cast<std::int64_t>(state.window->x11WindowId()));
    json::endObject(writer);
    std::optional<Bytes> text = json::finishJson(std::move(writer));
    return text ? std::string(platform::asText(*text)) : std::string("{}");
}

std::optional<ui::Point> rememberedWindowPosition(platform::WidgetFamily family) {
    std::optional<std::string> text = platform::DefaultsSuite::standard().stringForKey(positionKey(family));
    if (!text) return std::nullopt;
    std::size_t comma = text->find(',');
    if (comma == std::string::npos) return std::nullopt;
    char* end = nullptr;
    double x = std::strtod(text->c_str(), &end);
    // The first number must stop exactly at the comma, so "12a,48" counts as no stored place.
    if (end != text->c_str() + comma) return std::nullopt;
    const char* second = text->c_str() + comma + 1;
    double y = std::strtod(second, &end);
    // The second number must exist and reach the end of the text, which rules out "120," and
    // "120,48px". strtod also accepts "inf" and "nan", hence the finite checks.
    if (end == second || *end != '\0' || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return ui::Point{x, y};
}

}  // namespace orvel::app
