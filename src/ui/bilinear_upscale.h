#pragma once
// A blur's reduced copy scaled back up to device pixels. Cairo's bilinear filter weighs the same
// four pixels with the same 7-bit weights, but a pixel at a time; this builds each output row from
// two rows already widened, many pixels a step.
#include <cairo.h>

#include "ui/render_state.h"

namespace orvel::ui {

// The part within `area` (device pixels) of the premultiplied ARGB32 `source`, scaled up `factor`
// times with its top-left corner at (`originX`, `originY`): a new ARGB32 surface of `area`'s size,
// transparent wherever the source does not reach. The weights are Cairo's for a bilinear paint of
// the source under that scale and translation with no extension, so the two agree pixel for pixel
// where the translation is whole and the factor a power of two. Null when `area` is empty or the
// surface cannot be made.
cairo_surface_t* upscaleBilinear(cairo_surface_t* source, double originX, double originY, int factor, DeviceRect area);

// The same without wide vectors, which a processor that has them never runs otherwise.
cairo_surface_t* upscaleBilinearPortably(cairo_surface_t* source, double originX, double originY, int factor,
                                         DeviceRect area);

}  // namespace orvel::ui
