// The window on an X server of its own (Xvfb): what a screen reader sees of the drawn buttons.
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/accessible_canvas.h"

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/environment.h"

// Runs real windows against a private virtual X server and looks at them from outside, through ATK
// as a screen reader would and with pointer clicks sent by xdotool. Tests that show windows or
// build canvases first ask for the shared display, which starts the server on the first request
// and keeps it for the ones after. GTK handles events only while a test iterates the main loop, so
// the pattern is to act, run the loop, then check. The last test needs no display, because it
// checks the choice of the next focused button on plain data.
extern char** environ;

namespace orvel::platform {
namespace {

using namespace std::chrono_literals;

// Xvfb on a display number it picks itself; GTK is opened on it once per test program.
class VirtualDisplay {
public:
    // Starts the server, waits for the display number it reports through a pipe, then points the
    // environment at it and opens GTK. An early return leaves opened_ false, which the tests
    // assert on.
    VirtualDisplay() {
        int ends[2];
        if (pipe(ends) != 0) return;
        // The child inherits the write end under the same descriptor number, so the number can be
        // passed to it as text.
        std::string fd = std::to_string(ends[1]);
        std::vector<std::string> words{"Xvfb", "-displayfd", fd, "-screen", "0", "800x600x24", "-nolisten", "tcp"};
        // The pointers lead into the strings of words, so words must stay alive and unchanged
        // until the spawn call has returned.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The child has no use for the read end; only the write end has to survive into the
        // server.
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        // posix_spawnp returns an error number rather than -1. A failure is stored as -1 so that
        // the destructor has no process to signal.
        if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) server_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its own write end before reading. Otherwise a server that exits
        // without writing would leave the pipe open and the read below would block forever.
        close(ends[1]);
        // The number arrives as digits and a newline: "57\n" is read byte by byte into "57" and
        // becomes the display ":57". The read also serves as the wait for the server to come up.
        std::string number;
        char character = 0;
        while (read(ends[0], &character, 1) == 1 && character != '\n') number += character;
        close(ends[0]);
        // Nothing was read, so the server failed to start or ended before it reported a number.
        if (number.empty()) return;
        // These have to be set before initializeDesktop, because GDK picks its backend and display
        // from the environment when it opens. Programs spawned later, such as the compositor and
        // xdotool, find the server through the same DISPLAY.
        environment_.set("DISPLAY", ":" + number);
        environment_.set("WAYLAND_DISPLAY", std::nullopt);
        environment_.set("GDK_BACKEND", std::string("x11"));
        // Keeps GTK from loading its bridge to the accessibility bus; the tests query the ATK
        // objects inside this process instead.
        environment_.set("NO_AT_BRIDGE", std::string("1"));
        opened_ = initializeDesktop();
    }
    // Waiting after the signal reaps the server, so no zombie process is left behind.
    ~VirtualDisplay() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    bool opened() const { return opened_; }

private:
    testing::ScopedEnvironment environment_;
    // Stays -1 while there is no server. The check before kill matters, since kill with -1 would
    // signal every process this user may signal.
    pid_t server_ = -1;
    bool opened_ = false;
};

// GTK keeps its display connection for the life of the process and ends the process when the
// server goes away, so the server outlives every test of this program.
VirtualDisplay& sharedDisplay() {
    // Built on the first call and shared afterwards. A failed start is not tried again: later
    // callers get the same object with opened() still false.
    static VirtualDisplay display;
    return display;
}

// Handles events for at least the given time. The inner loop drains what is pending without
// blocking, and the 2 ms sleep keeps the wait from spinning a processor.
void runLoopFor(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// A compositing manager on the shared display, so that windows are truly transparent.
class Compositor {
public:
    // Needs sharedDisplay() to have been called first, since the program finds its server through
    // the DISPLAY set there.
    Compositor() {
        char program[] = "xcompmgr";
        char* argv[] = {program, nullptr};
        if (posix_spawnp(&process_, program, nullptr, nullptr, argv, environ) != 0) process_ = -1;
    }
    // Ends the compositor together with the test that made it, so later tests do not inherit a
    // composited screen.
    ~Compositor() {
        if (process_ > 0) {
            kill(process_, SIGTERM);
            waitpid(process_, nullptr, 0);
        }
    }
    // Tells only that the process was spawned. Whether it already manages the screen has to be
    // asked of GDK, as the corner test does.
    bool started() const { return process_ > 0; }

private:
    pid_t process_ = -1;
};

// The condition is checked before the clock, so one that already holds returns at once and one
// that comes true during the last 10 ms slice still counts.
bool runLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        runLoopFor(10ms);
    }
    return true;
}

// Returns a new reference that the caller must release with g_object_unref, or null when the
// window has no child.
AtkObject* canvasAccessible(AtkObject* window) {
    // window → canvas: the window's only child.
    return atk_object_ref_accessible_child(window, 0);
}

TEST(DesktopWindow, ButtonsAndTextsReachTheAccessibilityTree) {
    ASSERT_TRUE(sharedDisplay().opened());

    int drawn = 0;
    DesktopWindowCallbacks callbacks;
    callbacks.draw = [&](cairo_t*) { ++drawn; };
    DesktopWindow window({"Now Playing", 200, 100, WindowPoint{10, 10}, {}}, callbacks);
    window.show();
    // Mapping and drawing happen in the main loop, so the draw count can rise only once it has
    // run.
    runLoopFor(200ms);
    EXPECT_GT(drawn, 0);
    EXPECT_NE(window.x11WindowId(), 0u);

    int played = 0;
    window.setAccessibleElements({
        {AccessibleRole::label, "Northern Lights", {10, 10, 120, 20}, {}},
        {AccessibleRole::button, "Play or Pause", {80, 60, 30, 30}, [&] { ++played; }},
    });
    window.setAccessibleName("Now Playing: Northern Lights, Aurora Fields");

    // The widget is found through GTK's own list of toplevels. The last visible one wins, which is
    // unambiguous as long as this test shows a single window.
    GtkWidget* toplevel = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data))) toplevel = GTK_WIDGET(item->data);
    }
    // Frees the list cells only; the widgets in it are borrowed.
    g_list_free(toplevels);
    ASSERT_TRUE(toplevel);
    AtkObject* canvas = canvasAccessible(gtk_widget_get_accessible(toplevel));
    ASSERT_TRUE(canvas);
    EXPECT_STREQ(atk_object_get_name(canvas), "Now Playing: Northern Lights, Aurora Fields");
    ASSERT_EQ(atk_object_get_n_accessible_children(canvas), 2);

    // Both references are kept to the end of the test, so that the button can still be questioned
    // after its element has been replaced.
    AtkObject* title = atk_object_ref_accessible_child(canvas, 0);
    AtkObject* button = atk_object_ref_accessible_child(canvas, 1);
    EXPECT_EQ(atk_object_get_role(title), ATK_ROLE_LABEL);
    EXPECT_STREQ(atk_object_get_name(title), "Northern Lights");
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(title)), 0);
    EXPECT_EQ(atk_object_get_role(button), ATK_ROLE_PUSH_BUTTON);
    EXPECT_STREQ(atk_object_get_name(button), "Play or Pause");
    EXPECT_EQ(atk_object_get_index_in_parent(button), 1);
    EXPECT_EQ(atk_object_get_parent(button), canvas);

    // Where it is on the screen: the window's origin plus the element's area.
    gint x = 0, y = 0, width = 0, height = 0;
    // ATK_XY_WINDOW asks for coordinates relative to the window, so its position at 10, 10 does
    // not enter: the answer is 80, 60 as given in the element's area, not 90, 70.
    atk_component_get_extents(ATK_COMPONENT(button), &x, &y, &width, &height, ATK_XY_WINDOW);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 30);

    // Pressing it through the accessibility interface runs the button's action from the main loop.
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(button)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button), 0), "click");
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
    // The call above has only accepted the press. The count is still 0 here and becomes 1 once the
    // loop runs, so the action does not run inside the reader's call.
    EXPECT_EQ(played, 0);
    runLoopFor(50ms);
    EXPECT_EQ(played, 1);

    // New elements replace the old; an object a reader still holds is defunct, not another element.
    window.setAccessibleElements({{AccessibleRole::label, "Orvel is not running", {0, 0, 200, 100}, {}}});
    EXPECT_EQ(atk_object_get_n_accessible_children(canvas), 1);
    AtkStateSet* states = atk_object_ref_state_set(button);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    // The old object refuses the press. Running the loop afterwards shows that nothing was queued
    // either, because the count stays at 1.
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(button), 0));
    runLoopFor(50ms);
    EXPECT_EQ(played, 1);

    g_object_unref(title);
    g_object_unref(button);
    g_object_unref(canvas);
}

TEST(DesktopWindow, ClicksInTheTransparentCornersReachTheWindowBelow) {
    ASSERT_TRUE(sharedDisplay().opened());
    // With a compositor nothing cuts the window to its outline: only its input shape can let the
    // clicks in its corners through.
    Compositor compositor;
    ASSERT_TRUE(compositor.started()) << "xcompmgr is needed (tools/install-dependencies.sh --tests)";
    // The compositor takes over the screen some time after its process starts, and GDK learns of
    // it through events, so this wait must run the loop.
    ASSERT_TRUE(runLoopUntil([] { return gdk_screen_is_composited(gdk_screen_get_default()); }, 5000ms));

    // Declared before the windows whose callbacks write to them, so they are destroyed after those
    // windows.
    std::vector<WindowPoint> belowClicks;
    std::vector<WindowPoint> widgetClicks;
    DesktopWindowCallbacks belowCallbacks;
    belowCallbacks.clicked = [&](WindowPoint point) { belowClicks.push_back(point); };
    // Covers the screen from 0, 0 to 400, 300 and is shown first, so the widget comes to lie above
    // it and clicks that pass through the widget land here.
    DesktopWindow below({"Desktop", 400, 300, WindowPoint{0, 0}, {}}, belowCallbacks);
    below.show();
    runLoopFor(200ms);

    DesktopWindowCallbacks widgetCallbacks;
    widgetCallbacks.clicked = [&](WindowPoint point) { widgetClicks.push_back(point); };
    // A 200 by 100 rectangle with corners of radius 22, drawn clockwise from the top right. Cairo
    // joins each arc to the one before with a straight line, and closing the path adds the top
    // edge.
    const auto outline = [](cairo_t* cr) {
        const double radius = 22;
        cairo_new_sub_path(cr);
        cairo_arc(cr, 200 - radius, radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, 200 - radius, 100 - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, radius, 100 - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    DesktopWindow widget({"Now Playing", 200, 100, WindowPoint{100, 100}, outline}, widgetCallbacks);
    widget.show();
    runLoopFor(300ms);

    // Points are in screen coordinates, with the widget's origin at 100, 100. Point 101, 101 is 1,
    // 1 in the widget, about 29.7 from the curve's centre at 22, 22 and so outside the radius of
    // 22; point 108, 108 is 8, 8, about 19.8 away and so inside.
    struct Case {
        const char* name;
        int x;
        int y;
        bool widgetTakes;
    } cases[] = {
        {"top left corner", 101, 101, false},
        {"top right corner", 298, 101, false},
        {"bottom left corner", 101, 198, false},
        {"bottom right corner", 298, 198, false},
        {"centre", 200, 150, true},
        {"the middle of the top edge", 200, 100, true},
        {"inside the top left curve", 108, 108, true},
        {"beside the widget", 350, 150, false},
    };
    for (const Case& test : cases) {
        // Each case must count only its own click.
        belowClicks.clear();
        widgetClicks.clear();
        // Moves the real pointer of the server and clicks the first button. The shell call returns
        // before GTK has handled anything; the click is delivered by the loop below.
        std::string command = "xdotool mousemove " + std::to_string(test.x) + " " + std::to_string(test.y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(runLoopUntil([&] { return !belowClicks.empty() || !widgetClicks.empty(); }, 2000ms)) << test.name;
        // Leaves time for a second delivery, so that a click reaching both windows would be
        // noticed.
        runLoopFor(20ms);
        if (test.widgetTakes) {
            ASSERT_EQ(widgetClicks.size(), 1u) << test.name;
            EXPECT_TRUE(belowClicks.empty()) << test.name;
            // Clicks are reported relative to the window: the centre at 200, 150 on the screen
            // arrives as 100, 50.
            EXPECT_EQ(widgetClicks[0].x, test.x - 100) << test.name;
            EXPECT_EQ(widgetClicks[0].y, test.y - 100) << test.name;
        } else {
            ASSERT_EQ(belowClicks.size(), 1u) << test.name;
            EXPECT_TRUE(widgetClicks.empty()) << test.name;
            // This window starts at 0, 0, so its own coordinates equal those of the screen.
            EXPECT_EQ(belowClicks[0].x, test.x) << test.name;
        }
    }
}

// A toggle says its state; a button that cannot be pressed now is there, dimmed and unfocusable.
TEST(DesktopWindow, TogglesAndDisabledButtonsTellTheirStates) {
    ASSERT_TRUE(sharedDisplay().opened());
    DesktopWindow window({"Now Playing", 200, 100, WindowPoint{10, 10}, {}}, {});
    window.show();
    runLoopFor(100ms);
    // The first two buttons have an action, even if an empty one, and count as pressable. The
    // third has none, which is what makes it disabled.
    window.setAccessibleElements({
        {AccessibleRole::button, "Pause", {0, 0, 30, 30}, [] {}, "Control Spotify Playback",
         AccessibleToggle{AccessibleToggleKind::pressed, true}},
        {AccessibleRole::button, "Save Velvet Engine", {40, 0, 20, 20}, [] {}, "Control Spotify Playback",
         AccessibleToggle{AccessibleToggleKind::checked, false}},
        {AccessibleRole::button, "Skip to Paper Moons", {0, 40, 100, 26}, {}, "Skip to Up Next Track"},
    });
    GtkWidget* toplevel = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data))) toplevel = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    ASSERT_TRUE(toplevel);
    AtkObject* canvas = canvasAccessible(gtk_widget_get_accessible(toplevel));
    ASSERT_EQ(atk_object_get_n_accessible_children(canvas), 3);
    // States in neither list are left unchecked.
    struct Expected {
        AtkRole role;
        const char* description;
        std::vector<AtkStateType> held;
        std::vector<AtkStateType> notHeld;
    };
    // The kind of toggle decides which states speak for it: a pressed toggle that is on holds
    // PRESSED and is not CHECKABLE, while a checked toggle that is off is CHECKABLE without being
    // CHECKED.
    const Expected expected[] = {
        {ATK_ROLE_TOGGLE_BUTTON, "Control Spotify Playback", {ATK_STATE_PRESSED, ATK_STATE_FOCUSABLE, ATK_STATE_ENABLED},
         {ATK_STATE_CHECKABLE, ATK_STATE_CHECKED}},
        {ATK_ROLE_TOGGLE_BUTTON, "Control Spotify Playback", {ATK_STATE_CHECKABLE, ATK_STATE_FOCUSABLE},
         {ATK_STATE_CHECKED, ATK_STATE_PRESSED}},
        {ATK_ROLE_PUSH_BUTTON, "Skip to Up Next Track", {ATK_STATE_VISIBLE},
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_FOCUSABLE}},
    };
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        AtkObject* element = atk_object_ref_accessible_child(canvas, index);
        EXPECT_EQ(atk_object_get_role(element), expected[index].role);
        EXPECT_STREQ(atk_object_get_description(element), expected[index].description);
        AtkStateSet* states = atk_object_ref_state_set(element);
        for (AtkStateType state : expected[index].held) EXPECT_TRUE(atk_state_set_contains_state(states, state)) << state;
        for (AtkStateType state : expected[index].notHeld) EXPECT_FALSE(atk_state_set_contains_state(states, state)) << state;
        g_object_unref(states);
        g_object_unref(element);
    }
    g_object_unref(canvas);
}

// What readers are told when a canvas gets its elements again, in order.
class AccessibleSignals {
public:
    // Records only what happens after construction, so the canvas must have its first elements by
    // then. Only the children present now are listened to, and each is referenced so that it
    // outlives its removal from the canvas.
    explicit AccessibleSignals(AtkObject* canvas) : canvas_(canvas) {
        // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs.
        // Such a lambda captures nothing, so this object travels as the signal's user data.
        connect(G_OBJECT(canvas), "children-changed::add", G_CALLBACK(+[](AtkObject*, guint index, gpointer, gpointer self) {
            static_cast<AccessibleSignals*>(self)->heard("add " + std::to_string(index));
        }));
        connect(G_OBJECT(canvas), "children-changed::remove", G_CALLBACK(+[](AtkObject*, guint index, gpointer, gpointer self) {
            static_cast<AccessibleSignals*>(self)->heard("remove " + std::to_string(index));
        }));
        for (gint index = 0; index < atk_object_get_n_accessible_children(canvas); ++index) {
            AtkObject* child = atk_object_ref_accessible_child(canvas, index);
            connect(G_OBJECT(child), "notify::accessible-name", G_CALLBACK(+[](AtkObject* object, GParamSpec*, gpointer self) {
                static_cast<AccessibleSignals*>(self)->heard(std::string("name ") + atk_object_get_name(object));
            }));
            // Joins the state's name and its new value, so a toggle released gives "pressed off".
            connect(G_OBJECT(child), "state-change", G_CALLBACK(+[](AtkObject*, const gchar* state, gboolean on, gpointer self) {
                static_cast<AccessibleSignals*>(self)->heard(std::string(state) + (on ? " on" : " off"));
            }));
            connect(G_OBJECT(child), "bounds-changed", G_CALLBACK(+[](AtkObject*, AtkRectangle*, gpointer self) {
                static_cast<AccessibleSignals*>(self)->heard("bounds");
            }));
            children_.push_back(child);
        }
    }
    ~AccessibleSignals() {
        // Handlers go first, while the references still keep the children alive; released earlier,
        // a child could be gone when its handler is disconnected.
        for (auto& [object, handler] : handlers_) g_signal_handler_disconnect(object, handler);
        for (AtkObject* child : children_) g_object_unref(child);
    }
    // The handlers point to this very object and the child references are released once, so a copy
    // would break both.
    AccessibleSignals(const AccessibleSignals&) = delete;
    AccessibleSignals& operator=(const AccessibleSignals&) = delete;

    const std::vector<std::string>& heard() const { return heard_; }
    // Whether the canvas still lists the very objects it listed when this started listening.
    bool sameObjects() const {
        // Comparing the counts first keeps the indexes below within both lists.
        if (atk_object_get_n_accessible_children(canvas_) != static_cast<gint>(children_.size())) return false;
        bool same = true;
        for (std::size_t index = 0; index < children_.size(); ++index) {
            AtkObject* child = atk_object_ref_accessible_child(canvas_, static_cast<gint>(index));
            // Comparing pointers is enough: the old objects are still referenced here, so a new
            // object cannot have taken one's address.
            same = same && child == children_[index];
            g_object_unref(child);
        }
        return same;
    }
    bool oldObjectsDefunct() const {
        // With no children the answer is false, so an empty canvas does not pass as one whose
        // objects were all replaced.
        bool defunct = !children_.empty();
        for (AtkObject* child : children_) {
            AtkStateSet* states = atk_object_ref_state_set(child);
            defunct = defunct && atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
            g_object_unref(states);
        }
        return defunct;
    }

private:
    // Remembers the object with the handler's number, since both are needed to disconnect it.
    void connect(GObject* object, const char* signal, GCallback callback) {
        handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
    }
    void heard(std::string what) { heard_.push_back(std::move(what)); }

    // Borrowed, so the canvas has to outlive this listener; the children below are references it
    // owns.
    AtkObject* canvas_;
    std::vector<AtkObject*> children_;
    std::vector<std::pair<GObject*, gulong>> handlers_;
    std::vector<std::string> heard_;
};

// A new frame of the same controls keeps their objects and tells readers only what changed in
// them; another set of controls replaces the objects, the old ones told gone before the new come.
TEST(DesktopWindow, ANewFrameOfTheSameButtonsKeepsTheirObjects) {
    ASSERT_TRUE(sharedDisplay().opened());
    auto press = [] {};
    // The last text of each button is its focusKey, which stays the same while the visible name
    // changes. The title has no key.
    const std::vector<AccessibleElement> shown{
        {AccessibleRole::label, "Velvet Engine", {0, 0, 100, 20}, {}},
        {AccessibleRole::button, "Pause", {0, 30, 30, 30}, press, "Control Spotify Playback",
         AccessibleToggle{AccessibleToggleKind::pressed, true}, "playback"},
        {AccessibleRole::button, "Save Velvet Engine", {40, 30, 20, 20}, press, "Control Spotify Playback",
         AccessibleToggle{AccessibleToggleKind::checked, false}, "save"},
        {AccessibleRole::button, "Next Track", {70, 30, 30, 30}, press, "Control Spotify Playback", {}, "next"},
    };
    // change edits a copy of the shown elements, and heard is the exact sequence of signals
    // expected from setting that copy.
    struct Case {
        const char* name;
        std::function<void(std::vector<AccessibleElement>&)> change;
        std::vector<std::string> heard;
        bool sameObjects;
    };
    // Changes of name, toggle, action or area keep the objects. A different count or a different
    // focusKey replaces all of them: removals run from the last index down, so each index still
    // fits the shrinking list, and additions run from 0 up.
    const Case cases[] = {
        {"the same frame again", [](auto&) {}, {}, true},
        {"paused", [](auto& e) { e[1].name = "Play"; e[1].toggle->on = false; }, {"name Play", "pressed off"}, true},
        {"saved",
         [](auto& e) { e[2].name = "Remove Velvet Engine from Library"; e[2].toggle->on = true; },
         {"name Remove Velvet Engine from Library", "checked on"}, true},
        {"next disabled", [](auto& e) { e[3].activate = {}; }, {"enabled off", "sensitive off", "focusable off"}, true},
        {"another title", [](auto& e) { e[0].name = "Glass Harbour"; }, {"name Glass Harbour"}, true},
        {"moved", [](auto& e) { e[3].area.x = 80; }, {"bounds"}, true},
        {"a button fewer", [](auto& e) { e.pop_back(); },
         {"remove 3", "remove 2", "remove 1", "remove 0", "add 0", "add 1", "add 2"}, false},
        {"another button", [](auto& e) { e[3].focusKey = "previous"; e[3].name = "Previous Track"; },
         {"remove 3", "remove 2", "remove 1", "remove 0", "add 0", "add 1", "add 2", "add 3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWidget* canvas = createAccessibleCanvas();
        // A new widget has a floating reference and no container takes this one, so the test makes
        // itself the owner. Each case gets a fresh canvas.
        g_object_ref_sink(canvas);
        AtkObject* accessible = gtk_widget_get_accessible(canvas);
        setAccessibleCanvasElements(canvas, shown);
        std::vector<AccessibleElement> next = shown;
        c.change(next);
        {
            // Made after the first elements are set, so their arrival is not recorded. The inner
            // block ends it before the canvas is released.
            AccessibleSignals signals(accessible);
            setAccessibleCanvasElements(canvas, next);
            EXPECT_EQ(signals.heard(), c.heard);
            EXPECT_EQ(signals.sameObjects(), c.sameObjects);
            // There is no mixed outcome: either the objects are all kept and alive, or the old
            // ones are all defunct.
            EXPECT_EQ(signals.oldObjectsDefunct(), !c.sameObjects);
        }
        ASSERT_EQ(atk_object_get_n_accessible_children(accessible), static_cast<gint>(next.size()));
        for (std::size_t index = 0; index < next.size(); ++index) {
            AtkObject* child = atk_object_ref_accessible_child(accessible, static_cast<gint>(index));
            EXPECT_EQ(atk_object_get_name(child), next[index].name);
            g_object_unref(child);
        }
        g_object_unref(canvas);
    }
}

// Tab visits the buttons that can be pressed, round from the last to the first; texts and
// disabled buttons are passed over.
TEST(DesktopWindow, TheFocusMovesBetweenTheButtonsThatCanBePressed) {
    auto press = [] {};
    // Only indexes 0 and 3 have an action. The areas are left empty, as the order of the list
    // alone decides where the focus goes.
    const std::vector<AccessibleElement> elements{
        {AccessibleRole::button, "Open Orvel", {}, press},
        {AccessibleRole::label, "Title", {}, {}},
        {AccessibleRole::button, "Skip (disabled)", {}, {}},
        {AccessibleRole::button, "Play", {}, press},
        {AccessibleRole::label, "Artist", {}, {}},
    };
    const std::vector<AccessibleElement> nothingToPress{{AccessibleRole::label, "Orvel is not running", {}, {}},
                                                        {AccessibleRole::button, "Skip (disabled)", {}, {}}};
    // A current without a value means nothing has the focus yet; an expected without one means
    // there is nowhere for it to go.
    struct Case {
        const std::vector<AccessibleElement>* elements;
        std::optional<std::size_t> current;
        FocusMove move;
        std::optional<std::size_t> expected;
    };
    // From 0, next passes the label at 1 and the disabled button at 2 and stops at 3; from 3 it
    // passes 4 and wraps to 0. The same walk backwards from 0 wraps past 4 to 3.
    const Case cases[] = {
        {&elements, std::nullopt, FocusMove::next, 0},
        {&elements, std::nullopt, FocusMove::previous, 3},
        {&elements, 0, FocusMove::next, 3},
        {&elements, 3, FocusMove::next, 0},
        {&elements, 0, FocusMove::previous, 3},
        {&elements, 3, FocusMove::previous, 0},
        {&elements, 9, FocusMove::next, 0},  // a focus past the end starts again
        {&nothingToPress, std::nullopt, FocusMove::next, std::nullopt},
        {&nothingToPress, 1, FocusMove::previous, std::nullopt},
    };
    for (const Case& c : cases) {
        // The 99 only marks a missing focus in the failure message; it is not passed to the
        // function.
        SCOPED_TRACE(std::to_string(c.current.value_or(99)) + (c.move == FocusMove::next ? " next" : " previous"));
        EXPECT_EQ(nextFocusedElement(*c.elements, c.current, c.move), c.expected);
    }
}

}  // namespace
}  // namespace orvel::platform
