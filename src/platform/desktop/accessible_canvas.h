#pragma once
#include <vector>

#include "platform/desktop/desktop_window.h"

typedef struct _GtkWidget GtkWidget;

// A drawing area whose accessible object (ATK) has one child per element the owner declares:
// the buttons and texts it draws, which GTK itself knows nothing of.
namespace orvel::platform {

GtkWidget* createAccessibleCanvas();
// Replaces the children; screen readers are told.
void setAccessibleCanvasElements(GtkWidget* canvas, std::vector<AccessibleElement> elements);

}  // namespace orvel::platform
