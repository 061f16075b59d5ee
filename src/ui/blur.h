#pragma once
#include <cairo.h>

namespace orvel::ui {

// Gaussian blur of an ARGB32 image surface in place (σ in pixels), approximated by three box
// passes; pixels outside the surface count as transparent, so edges fade.
void gaussianBlur(cairo_surface_t* surface, double sigma);

// The same blur of the alpha channel alone; the other channels are left as they were (a shadow's
// mask is coloured from its alpha afterwards, at a quarter of the work).
void gaussianBlurAlpha(cairo_surface_t* surface, double sigma);

// The box width the three passes use for σ (the SVG filter approximation).
int boxBlurWidth(double sigma);

// Makes every pixel opaque by dividing its colour by its alpha (an opaque blur's result).
void makeOpaque(cairo_surface_t* surface);

// Replaces every pixel by `color` (straight sRGB, 0…1) at the pixel's alpha times `opacity`.
void colorizeAlpha(cairo_surface_t* surface, double red, double green, double blue, double opacity);

}  // namespace orvel::ui
