#pragma once
#include "platform/system/date.h"
#include "ui/layout.h"
#include "ui/render.h"

namespace orvel::ui {

// Redraws only the live elements (live progress, timer text) of a frame drawn from the same
// tree, as they look at `now`; everything else keeps its pixels.
void redrawLiveElements(RenderedFrame& frame, const LaidOutTree& tree, platform::Date now);

}  // namespace orvel::ui
