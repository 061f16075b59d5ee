#pragma once
#include <cairo.h>

#include "ui/render_state.h"

namespace orvel::ui {

// Composites an ARGB32 image enlarged by a whole factor OVER the ARGB32 image surface `target`,
// within `area` (the target's pixels), the enlarged image's first pixel on the target's pixel
// `origin`. The enlarging samples as Cairo's bilinear pattern with nothing beyond the edges
// does (pixel centres mapped back to the image, 7-bit weights, the sum truncated once) and the
// blending rounds as pixman's does, so the pixels are those Cairo draws, at a fraction of the
// general path's cost: a blurred copy drawn at a fraction of the resolution is put back this way.
void compositeEnlargedOver(cairo_surface_t* image, int factor, cairo_surface_t* target, int originX, int originY,
                           DeviceRect area);

}  // namespace orvel::ui
