/*
 * Gives a GTK drawing area one ATK object per element its owner declares, and keeps the keyboard
 * focus among those that can be pressed. The elements, their objects and the focused index sit in
 * one CanvasElements, attached to the widget as GObject data, which is updated in place or swapped
 * for a new set. An element object holds just its canvas and an index, and looks its element up
 * whenever ATK asks, so an index of -1 cuts it off. notifyFocused reads the stored index: it must
 * run before the focus is cleared and after a new one is set.
 */
#include "platform/desktop/accessible_canvas.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace orvel::platform {
namespace {

// The two vectors run in parallel: children[i] is the object for elements[i], and focused is an
// index into both. Copying a set would release its children twice, so it is handed around by
// pointer or reference.
struct CanvasElements {
    std::vector<AccessibleElement> elements;
    std::vector<AtkObject*> children;
    std::optional<std::size_t> focused;
    ~CanvasElements() {
        // Drops just the set's own reference; a reader that took one through ref_child keeps its
        // object alive beyond this.
        for (AtkObject* child : children) g_object_unref(child);
    }
};

constexpr const char* elementsKey = "orvel-accessible-elements";

// Null for a null canvas, which gtk_accessible_get_widget returns once the widget is gone, for a
// canvas that has been given no elements yet, and while one set is being exchanged for another.
// Callers treat these alike, as a canvas without elements.
CanvasElements* elementsOf(GtkWidget* canvas) {
    return canvas ? static_cast<CanvasElements*>(g_object_get_data(G_OBJECT(canvas), elementsKey)) : nullptr;
}

// The one test for what can hold the focus: moving it, keeping it across an update and the
// focusable state all rest on this.
bool canBePressed(const AccessibleElement& element) {
    return element.role == AccessibleRole::button && static_cast<bool>(element.activate);
}

// Focused as a reader means it: the element has the focus and its window the keyboard.
bool windowIsActive(GtkWidget* canvas) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(canvas);
    return GTK_IS_WINDOW(toplevel) && gtk_window_is_active(GTK_WINDOW(toplevel));
}

// The states an element's own description decides (the focus is the canvas's).
std::vector<AtkStateType> statesOf(const AccessibleElement& element) {
    std::vector<AtkStateType> states;
    // A button that cannot be pressed now is there but dimmed; a text is always "enabled".
    if (element.role != AccessibleRole::button || element.activate) {
        states.push_back(ATK_STATE_ENABLED);
        states.push_back(ATK_STATE_SENSITIVE);
    }
    if (canBePressed(element)) states.push_back(ATK_STATE_FOCUSABLE);
    if (element.toggle) {
        // The two kinds map to different ATK states. A "pressed" toggle that is off adds nothing,
        // while the other kind adds CHECKABLE even when off, so that a reader can tell "not
        // checked" from "cannot be checked".
        if (element.toggle->kind == AccessibleToggleKind::pressed) {
            if (element.toggle->on) states.push_back(ATK_STATE_PRESSED);
        } else {
            states.push_back(ATK_STATE_CHECKABLE);
            if (element.toggle->on) states.push_back(ATK_STATE_CHECKED);
        }
    }
    return states;
}

// Announces the state of the element that elements.focused names at this moment. Gaining the focus
// is reported as FALSE while the window is inactive, in line with what ref_state_set would answer.
void notifyFocused(GtkWidget* canvas, const CanvasElements& elements, bool focused) {
    if (!elements.focused || *elements.focused >= elements.children.size()) return;
    AtkObject* child = elements.children[*elements.focused];
    atk_object_notify_state_change(child, ATK_STATE_FOCUSED, focused && windowIsActive(canvas));
}

}  // namespace
}  // namespace orvel::platform

// GObject types, in C style as GLib's macros expect.
extern "C" {

struct OrvelCanvas {
    GtkDrawingArea parent;
};
struct OrvelCanvasClass {
    GtkDrawingAreaClass parentClass;
};

struct OrvelCanvasAccessible {
    GtkWidgetAccessible parent;
};
struct OrvelCanvasAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};

// One drawn element; it refers to its canvas and finds its element by index.
struct OrvelElementAccessible {
    AtkObject parent;
    // A plain pointer, with no reference taken: the canvas owns the set that holds this object,
    // and a reference back would keep both alive.
    GtkWidget* canvas;
    int index;
};
struct OrvelElementAccessibleClass {
    AtkObjectClass parentClass;
};

// Declared ahead because the type macros below name these functions, and G_DEFINE_TYPE_WITH_CODE
// declares the class and instance initialisers but not those of the interfaces.
static void orvel_element_accessible_component_init(AtkComponentIface* iface);
static void orvel_element_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE(OrvelCanvasAccessible, orvel_canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)
G_DEFINE_TYPE(OrvelCanvas, orvel_canvas, GTK_TYPE_DRAWING_AREA)
G_DEFINE_TYPE_WITH_CODE(OrvelElementAccessible, orvel_element_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, orvel_element_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, orvel_element_accessible_action_init))

static GtkWidget* canvasOfAccessible(AtkObject* object) { return gtk_accessible_get_widget(GTK_ACCESSIBLE(object)); }

static gint orvel_canvas_accessible_get_n_children(AtkObject* object) {
    auto* elements = orvel::platform::elementsOf(canvasOfAccessible(object));
    return elements ? static_cast<gint>(elements->children.size()) : 0;
}

static AtkObject* orvel_canvas_accessible_ref_child(AtkObject* object, gint index) {
    auto* elements = orvel::platform::elementsOf(canvasOfAccessible(object));
    if (!elements || index < 0 || index >= static_cast<gint>(elements->children.size())) return nullptr;
    // ATK's ref_child hands a reference over to the caller, so one is added here and the set keeps
    // its own.
    return ATK_OBJECT(g_object_ref(elements->children[static_cast<std::size_t>(index)]));
}

static void orvel_canvas_accessible_class_init(OrvelCanvasAccessibleClass* klass) {
    AtkObjectClass* objectClass = ATK_OBJECT_CLASS(klass);
    objectClass->get_n_children = orvel_canvas_accessible_get_n_children;
    objectClass->ref_child = orvel_canvas_accessible_ref_child;
}
static void orvel_canvas_accessible_init(OrvelCanvasAccessible*) {}

static void orvel_canvas_class_init(OrvelCanvasClass* klass) {
    // Makes gtk_widget_get_accessible build an OrvelCanvasAccessible for this widget. Without it
    // GTK would supply its default object, and the drawn elements would have no parent that lists
    // them.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), orvel_canvas_accessible_get_type());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_PANEL);
}
static void orvel_canvas_init(OrvelCanvas*) {}

// Finds the element afresh on each call, because the vector is replaced with every update and a
// stored pointer would dangle. Null means the object no longer stands for anything: its index is
// -1, or the canvas has no set.
static const orvel::platform::AccessibleElement* elementOf(AtkObject* object) {
    auto* self = reinterpret_cast<OrvelElementAccessible*>(object);
    auto* elements = orvel::platform::elementsOf(self->canvas);
    if (!elements || self->index < 0 || self->index >= static_cast<int>(elements->elements.size())) return nullptr;
    return &elements->elements[static_cast<std::size_t>(self->index)];
}

static gint orvel_element_accessible_get_index_in_parent(AtkObject* object) {
    return reinterpret_cast<OrvelElementAccessible*>(object)->index;
}

static AtkStateSet* orvel_element_accessible_ref_state_set(AtkObject* object) {
    // The base class creates the set and its reference passes to the caller, so the states below
    // are added to it and it is returned without a release.
    AtkStateSet* states = ATK_OBJECT_CLASS(orvel_element_accessible_parent_class)->ref_state_set(object);
    const orvel::platform::AccessibleElement* element = elementOf(object);
    if (!element) {
        // Reached by an object a reader still holds after its control was replaced; DEFUNCT tells
        // the reader to drop it.
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    for (AtkStateType state : orvel::platform::statesOf(*element)) atk_state_set_add_state(states, state);
    auto* self = reinterpret_cast<OrvelElementAccessible*>(object);
    // Not null here: elementOf has just found the element through the same lookup.
    auto* elements = orvel::platform::elementsOf(self->canvas);
    if (elements->focused == static_cast<std::size_t>(self->index) && orvel::platform::windowIsActive(self->canvas)) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

static void orvel_element_accessible_class_init(OrvelElementAccessibleClass* klass) {
    AtkObjectClass* objectClass = ATK_OBJECT_CLASS(klass);
    objectClass->get_index_in_parent = orvel_element_accessible_get_index_in_parent;
    objectClass->ref_state_set = orvel_element_accessible_ref_state_set;
}
static void orvel_element_accessible_init(OrvelElementAccessible* self) {
    self->canvas = nullptr;
    // Starts out defunct. setAccessibleCanvasElements fills in the canvas and the index before the
    // object is announced.
    self->index = -1;
}

static void orvel_element_accessible_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                                 AtkCoordType coordinates) {
    *x = *y = *width = *height = 0;
    AtkObject* object = ATK_OBJECT(component);
    const orvel::platform::AccessibleElement* element = elementOf(object);
    GtkWidget* canvas = reinterpret_cast<OrvelElementAccessible*>(object)->canvas;
    // A canvas that is not realized has no GdkWindow and so no place on the screen; the zeros set
    // above are the answer then, as they are for a defunct object.
    if (!element || !canvas || !gtk_widget_get_window(canvas)) return;
    int originX = 0;
    int originY = 0;
    // The element's area is relative to the canvas, so just the canvas's own origin has to be
    // added. With the canvas at 100 on the screen and an area.x of 12.7, x becomes 100 + 12 = 112.
    // Coordinates relative to the parent match neither branch and keep an origin of 0.
    if (coordinates == ATK_XY_SCREEN) {
        gdk_window_get_origin(gtk_widget_get_window(canvas), &originX, &originY);
    } else if (coordinates == ATK_XY_WINDOW) {
        gtk_widget_translate_coordinates(canvas, gtk_widget_get_toplevel(canvas), 0, 0, &originX, &originY);
    }
    *x = originX + static_cast<gint>(element->area.x);
    *y = originY + static_cast<gint>(element->area.y);
    *width = static_cast<gint>(element->area.width);
    *height = static_cast<gint>(element->area.height);
}

static void orvel_element_accessible_component_init(AtkComponentIface* iface) {
    iface->get_extents = orvel_element_accessible_get_extents;
}

// Goes by activate alone, so the count drops to 0 as soon as a button is dimmed. do_action and
// get_name both ask this first and follow it.
static gint orvel_element_accessible_get_n_actions(AtkAction* action) {
    const orvel::platform::AccessibleElement* element = elementOf(ATK_OBJECT(action));
    return element && element->activate ? 1 : 0;
}

// Looks the element up again instead of relying on the check in do_action: the elements may have
// been replaced before the main loop got here, and then the index is -1 and nothing is pressed.
// The object_unref pairs with the reference do_action took, and G_SOURCE_REMOVE makes the idle
// source run once.
static gboolean runActivation(gpointer data) {
    auto* object = static_cast<AtkObject*>(data);
    if (const orvel::platform::AccessibleElement* element = elementOf(object)) {
        if (element->activate) element->activate();
    }
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

static gboolean orvel_element_accessible_do_action(AtkAction* action, gint index) {
    if (index != 0 || orvel_element_accessible_get_n_actions(action) == 0) return FALSE;
    // ATK expects do_action to return at once; the press runs from the main loop.
    g_idle_add(runActivation, g_object_ref(action));
    return TRUE;
}

static const gchar* orvel_element_accessible_get_action_name(AtkAction* action, gint index) {
    return index == 0 && orvel_element_accessible_get_n_actions(action) == 1 ? "click" : nullptr;
}

static void orvel_element_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = orvel_element_accessible_get_n_actions;
    iface->do_action = orvel_element_accessible_do_action;
    iface->get_name = orvel_element_accessible_get_action_name;
}

}  // extern "C"

namespace orvel::platform {

GtkWidget* createAccessibleCanvas() { return GTK_WIDGET(g_object_new(orvel_canvas_get_type(), nullptr)); }

// Steps round the list from the current place and takes the first button that can be pressed. The
// loop makes count steps, so the starting place is tried last and a lone button yields itself. A
// current index past the end counts as no focus.
std::optional<std::size_t> nextFocusedElement(const std::vector<AccessibleElement>& elements,
                                              std::optional<std::size_t> current, FocusMove move) {
    const std::size_t count = elements.size();
    if (count == 0) return std::nullopt;
    // Without a focus, Tab starts at the first button and Shift+Tab at the last.
    std::size_t at = current && *current < count ? *current : (move == FocusMove::next ? count - 1 : 0);
    for (std::size_t step = 0; step < count; ++step) {
        at = move == FocusMove::next ? (at + 1) % count : (at + count - 1) % count;
        if (canBePressed(elements[at])) return at;
    }
    return std::nullopt;
}

namespace {

// The role is given to an object once, when it is created. A button that gains or loses its toggle
// changes role here, which makes sameControl fail and brings a new object.
AtkRole roleOf(const AccessibleElement& element) {
    if (element.role != AccessibleRole::button) return ATK_ROLE_LABEL;
    return element.toggle ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_PUSH_BUTTON;
}

// The same control as before: a reader keeps its object (and its place in the reading order)
// while its name, states or place change. Texts are known by their place alone.
bool sameControl(const AccessibleElement& before, const AccessibleElement& after) {
    if (roleOf(before) != roleOf(after)) return false;
    return before.role != AccessibleRole::button || before.focusKey == after.focusKey;
}

// The sizes are compared first because std::equal reads as many items from the second list as the
// first one has. One control that differs, or two that swapped places, replaces the whole set.
bool sameControls(const std::vector<AccessibleElement>& before, const std::vector<AccessibleElement>& after) {
    return before.size() == after.size() && std::equal(before.begin(), before.end(), after.begin(), sameControl);
}

// Compares before setting, so that an unchanged text causes no property-change signal. ATK returns
// null for a name that was never set; it counts as empty.
void describeChild(AtkObject* child, const AccessibleElement& element) {
    if (element.name != (atk_object_get_name(child) ? atk_object_get_name(child) : "")) {
        atk_object_set_name(child, element.name.c_str());
    }
    if (element.description != (atk_object_get_description(child) ? atk_object_get_description(child) : "")) {
        atk_object_set_description(child, element.description.c_str());
    }
}

// The same controls again: the objects stay, and readers hear only of what changed.
void updateInPlace(GtkWidget* canvas, CanvasElements& installed, std::vector<AccessibleElement> elements) {
    std::vector<AccessibleElement> before = std::move(installed.elements);
    // The new elements go in before anything is announced, because a reader may answer a signal by
    // asking for the states, which elementOf reads from here. The old ones stay in before for the
    // comparison. Both have the same length, as sameControls has checked.
    installed.elements = std::move(elements);
    for (std::size_t index = 0; index < installed.elements.size(); ++index) {
        const AccessibleElement& was = before[index];
        const AccessibleElement& now = installed.elements[index];
        AtkObject* child = installed.children[index];
        describeChild(child, now);
        std::vector<AtkStateType> held = statesOf(was);
        std::vector<AtkStateType> holds = statesOf(now);
        // States that ended are announced before those that began. For a button that was just
        // dimmed this reports ENABLED, SENSITIVE and FOCUSABLE as FALSE; states held on both sides
        // are passed over.
        for (AtkStateType state : held) {
            if (std::find(holds.begin(), holds.end(), state) == holds.end()) atk_object_notify_state_change(child, state, FALSE);
        }
        for (AtkStateType state : holds) {
            if (std::find(held.begin(), held.end(), state) == held.end()) atk_object_notify_state_change(child, state, TRUE);
        }
        if (was.area.x != now.area.x || was.area.y != now.area.y || was.area.width != now.area.width ||
            was.area.height != now.area.height) {
            AtkRectangle bounds{static_cast<gint>(now.area.x), static_cast<gint>(now.area.y),
                                static_cast<gint>(now.area.width), static_cast<gint>(now.area.height)};
            g_signal_emit_by_name(child, "bounds-changed", &bounds);
        }
    }
    // A focused button that can no longer be pressed gives the focus up.
    if (installed.focused && !canBePressed(installed.elements[*installed.focused])) {
        notifyFocused(canvas, installed, false);
        installed.focused.reset();
    }
}

}  // namespace

void setAccessibleCanvasElements(GtkWidget* canvas, std::vector<AccessibleElement> elements) {
    AtkObject* canvasAccessible = gtk_widget_get_accessible(canvas);
    for (AccessibleElement& element : elements) {
        // Filled in before the comparison, since the installed elements had theirs filled in the
        // same way. A button without a key that is renamed from "Play" to "Pause" therefore counts
        // as another control, while one with a fixed key keeps its object.
        if (element.focusKey.empty()) element.focusKey = element.name;
    }
    if (CanvasElements* installed = elementsOf(canvas); installed && sameControls(installed->elements, elements)) {
        updateInPlace(canvas, *installed, std::move(elements));
        return;
    }
    // Another set of controls: the old objects go (defunct to a reader that still holds one) and
    // new ones come. The old set is kept alive until the readers have been told.
    std::unique_ptr<CanvasElements> old(
        static_cast<CanvasElements*>(g_object_steal_data(G_OBJECT(canvas), elementsKey)));
    std::optional<std::string> focusedKey;
    if (old && old->focused) focusedKey = old->elements[*old->focused].focusKey;
    auto replacement = std::make_unique<CanvasElements>();
    replacement->elements = std::move(elements);
    for (std::size_t index = 0; index < replacement->elements.size(); ++index) {
        const AccessibleElement& element = replacement->elements[index];
        // The first match wins when several buttons share the key. One that cannot be pressed is
        // passed over, which may leave the canvas without a focus.
        if (focusedKey && !replacement->focused && element.focusKey == *focusedKey && canBePressed(element)) {
            replacement->focused = index;
        }
        auto* child = static_cast<OrvelElementAccessible*>(g_object_new(orvel_element_accessible_get_type(), nullptr));
        child->canvas = canvas;
        child->index = static_cast<int>(index);
        AtkObject* object = ATK_OBJECT(child);
        atk_object_set_role(object, roleOf(element));
        describeChild(object, element);
        atk_object_set_parent(object, canvasAccessible);
        replacement->children.push_back(object);
    }
    if (old) {
        // Comes before the removal signals, so that a reader which asks an old object for its
        // state in reply finds it defunct and not standing for a new element.
        for (AtkObject* child : old->children) reinterpret_cast<OrvelElementAccessible*>(child)->index = -1;
        // From the last to the first, so that each index announced is still right in a reader's
        // list: with 3 children 2, 1 and 0 go, and no removal shifts one that follows.
        for (std::size_t index = old->children.size(); index-- > 0;) {
            g_signal_emit_by_name(canvasAccessible, "children-changed::remove", static_cast<guint>(index),
                                  old->children[index]);
        }
    }
    // Ownership moves to the canvas, which deletes the set when it is itself finalized; replacing
    // the set steals it first. The additions are announced after this, so that a reader can fetch
    // each child by the index it is told.
    CanvasElements* installed = replacement.release();
    g_object_set_data_full(G_OBJECT(canvas), elementsKey, installed,
                           [](gpointer data) { delete static_cast<CanvasElements*>(data); });
    for (std::size_t index = 0; index < installed->children.size(); ++index) {
        g_signal_emit_by_name(canvasAccessible, "children-changed::add", static_cast<guint>(index),
                              installed->children[index]);
    }
    // The focused control is a new object now: readers follow it.
    notifyFocused(canvas, *installed, true);
}

void moveAccessibleCanvasFocus(GtkWidget* canvas, FocusMove move) {
    CanvasElements* elements = elementsOf(canvas);
    if (!elements) return;
    std::optional<std::size_t> next = nextFocusedElement(elements->elements, elements->focused, move);
    // Equal when the focused button is the only one that can be pressed, or when there is no focus
    // and none can be; readers then hear nothing.
    if (next == elements->focused) return;
    notifyFocused(canvas, *elements, false);
    elements->focused = next;
    notifyFocused(canvas, *elements, true);
}

// The result lets the caller tell whether the key that asked for this has been used up.
bool clearAccessibleCanvasFocus(GtkWidget* canvas) {
    CanvasElements* elements = elementsOf(canvas);
    if (!elements || !elements->focused) return false;
    notifyFocused(canvas, *elements, false);
    elements->focused.reset();
    return true;
}

// The pointer leads into the installed vector, so it holds only until the next
// setAccessibleCanvasElements. A caller that runs foreign code must copy what it needs first.
const AccessibleElement* focusedAccessibleCanvasElement(GtkWidget* canvas) {
    CanvasElements* elements = elementsOf(canvas);
    if (!elements || !elements->focused) return nullptr;
    return &elements->elements[*elements->focused];
}

void accessibleCanvasWindowActivityChanged(GtkWidget* canvas) {
    if (CanvasElements* elements = elementsOf(canvas)) notifyFocused(canvas, *elements, windowIsActive(canvas));
}

}  // namespace orvel::platform
