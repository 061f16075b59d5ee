#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/desktop/desktop_window.h"

typedef struct _GtkWidget GtkWidget;

// A drawing area whose accessible object (ATK) has one child per element the owner declares:
// the buttons and texts it draws, which GTK itself knows nothing of. It also keeps the keyboard
// focus among those buttons, which screen readers see as the focused state.
namespace orvel::platform {

GtkWidget* createAccessibleCanvas();
// The same controls as before (the same roles in the same order, buttons with the same keys)
// keep their objects: readers hear only of the names, states and places that changed. Other
// controls replace the children, and readers are told. The focus stays on the element with the
// focused one's key, or is gone when there is none.
void setAccessibleCanvasElements(GtkWidget* canvas, std::vector<AccessibleElement> elements);

enum class FocusMove { next, previous };
// The button that takes the focus from `current` (nothing: none has it yet): the next or previous
// one that can be pressed, round from the last to the first; nothing when none can be pressed.
std::optional<std::size_t> nextFocusedElement(const std::vector<AccessibleElement>& elements,
                                              std::optional<std::size_t> current, FocusMove move);

void moveAccessibleCanvasFocus(GtkWidget* canvas, FocusMove move);
// True when there was a focus to clear.
bool clearAccessibleCanvasFocus(GtkWidget* canvas);
const AccessibleElement* focusedAccessibleCanvasElement(GtkWidget* canvas);
// The window became active or stopped being: the focused element is focused only while it is.
void accessibleCanvasWindowActivityChanged(GtkWidget* canvas);

}  // namespace orvel::platform
