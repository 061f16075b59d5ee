/*
 * Draws a square cover from a track's two hues and pattern number and returns it as JPEG bytes.
 * Cairo paints a diagonal gradient, one of four motifs and a vignette, in that order, onto an
 * image surface in memory. TurboJPEG then reads the surface's pixels in place, so the drawing has
 * to be finished and flushed before the encoding starts.
 */
#include "app/host_demo/demo_artwork.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <bit>
#include <cmath>
#include <memory>

namespace orvel::app {
namespace {

struct RGB {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// Hue is a fraction of a full turn and wraps, so -0.25 and 0.75 give the same colour. The turn is
// split into six sectors, and m lifts all channels to the wanted brightness. For hue 0.5,
// saturation 0.75 and value 0.28, h is 3, chroma and x are 0.21 and m is 0.07, which gives (0.07,
// 0.28, 0.28).
RGB colorFromHSV(double hue, double saturation, double value) {
    double h = std::fmod(hue, 1.0) * 6.0;
    if (h < 0) h += 6.0;
    double chroma = value * saturation;
    double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double m = value - chroma;
    RGB rgb;
    switch (static_cast<int>(h)) {
        case 0: rgb = {chroma, x, 0}; break;
        case 1: rgb = {x, chroma, 0}; break;
        case 2: rgb = {0, chroma, x}; break;
        case 3: rgb = {0, x, chroma}; break;
        case 4: rgb = {x, 0, chroma}; break;
        default: rgb = {chroma, 0, x}; break;
    }
    return {rgb.red + m, rgb.green + m, rgb.blue + m};
}

void setColor(cairo_t* cr, RGB color, double alpha = 1) { cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha); }

void paintCover(cairo_t* cr, const DemoTrack& track, double side) {
    RGB dark = colorFromHSV(track.primaryHue, 0.75, 0.28);
    RGB bright = colorFromHSV(track.primaryHue, 0.65, 0.85);
    RGB accent = colorFromHSV(track.secondaryHue, 0.70, 0.95);

    cairo_pattern_t* background = cairo_pattern_create_linear(0, 0, side, side);
    cairo_pattern_add_color_stop_rgb(background, 0, bright.red, bright.green, bright.blue);
    cairo_pattern_add_color_stop_rgb(background, 1, dark.red, dark.green, dark.blue);
    cairo_set_source(cr, background);
    cairo_paint(cr);
    cairo_pattern_destroy(background);

    switch (track.pattern % 4) {
        case 0:  // a sun over rings
            // The discs share a centre and overlap, so opacity builds up inwards: the outer band
            // has only ring 5's 0.6, while the middle lies under all five and reaches about 0.91.
            for (int ring = 5; ring >= 1; --ring) {
                setColor(cr, accent, 0.12 * ring);
                cairo_arc(cr, side * 0.5, side * 0.62, side * 0.08 * ring, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            break;
        case 1:  // stripes across a horizon
            // The stripes fade downwards, from opacity 0.85 at 0.45 of the height to 0.25 at 0.90.
            for (int stripe = 0; stripe < 7; ++stripe) {
                setColor(cr, accent, 0.85 - stripe * 0.1);
                cairo_rectangle(cr, 0, side * (0.45 + stripe * 0.075), side, side * 0.04);
                cairo_fill(cr);
            }
            setColor(cr, colorFromHSV(track.secondaryHue, 0.3, 1.0));
            // With y pointing down, the arc from pi to 2 pi is the upper half, and filling closes
            // it along the top edge of the first stripe.
            cairo_arc(cr, side * 0.5, side * 0.45, side * 0.22, M_PI, 2 * M_PI);
            cairo_fill(cr);
            break;
        case 2: {  // overlapping discs
            const double centres[][2] = {{0.3, 0.35}, {0.65, 0.4}, {0.45, 0.7}};
            for (int disc = 0; disc < 3; ++disc) {
                RGB color = colorFromHSV(track.secondaryHue + disc * 0.08, 0.6, 0.95);
                // The gradient ends fully transparent and Cairo extends that last stop outwards,
                // so painting the whole surface colours only the disc. Hues past 1 wrap in
                // colorFromHSV.
                cairo_pattern_t* glow = cairo_pattern_create_radial(side * centres[disc][0], side * centres[disc][1], 0,
                                                                    side * centres[disc][0], side * centres[disc][1], side * 0.3);
                cairo_pattern_add_color_stop_rgba(glow, 0, color.red, color.green, color.blue, 0.95);
                cairo_pattern_add_color_stop_rgba(glow, 1, color.red, color.green, color.blue, 0);
                cairo_set_source(cr, glow);
                cairo_paint(cr);
                cairo_pattern_destroy(glow);
            }
            break;
        }
        default:  // a tilted grid of squares
            // Saved and restored around the grid, because the vignette below needs the unrotated
            // coordinates.
            cairo_save(cr);
            cairo_translate(cr, side * 0.5, side * 0.5);
            cairo_rotate(cr, M_PI / 8);
            for (int row = -3; row <= 3; ++row) {
                for (int column = -3; column <= 3; ++column) {
                    setColor(cr, (row + column) % 2 == 0 ? accent : bright, 0.55);
                    cairo_rectangle(cr, column * side * 0.16, row * side * 0.16, side * 0.1, side * 0.1);
                    cairo_fill(cr);
                }
            }
            cairo_restore(cr);
            break;
    }

    // A soft vignette, so that covers look printed rather than flat.
    cairo_pattern_t* vignette = cairo_pattern_create_radial(side / 2, side / 2, side * 0.3, side / 2, side / 2, side * 0.75);
    cairo_pattern_add_color_stop_rgba(vignette, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(vignette, 1, 0, 0, 0, 0.45);
    cairo_set_source(cr, vignette);
    cairo_paint(cr);
    cairo_pattern_destroy(vignette);
}

}  // namespace

std::optional<platform::Bytes> drawDemoArtwork(const DemoTrack& track, int side) {
    if (side <= 0) return std::nullopt;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side), cairo_surface_destroy);
    // Cairo reports a failed creation through the surface's status, not by a null pointer. The
    // unique_ptr frees the surface on each return path.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_t* cr = cairo_create(surface.get());
    paintCover(cr, track, side);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());

    // Cairo's RGB24 is one native-endian word 0x00RRGGBB a pixel.
    const bool littleEndian = std::endian::native == std::endian::little;
    // On a little-endian machine that word lies in memory as blue, green, red, unused; on a
    // big-endian one the unused byte comes first.
    const int pixelFormat = littleEndian ? TJPF_BGRX : TJPF_XRGB;
    tjhandle compressor = tjInitCompress();
    if (!compressor) return std::nullopt;
    // Left null so that TurboJPEG allocates the buffer itself; it must be released with tjFree,
    // after the bytes are copied out.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int status = tjCompress2(compressor, cairo_image_surface_get_data(surface.get()), side,
                             cairo_image_surface_get_stride(surface.get()), side, pixelFormat, &jpeg, &jpegSize,
                             TJSAMP_420, 85, TJFLAG_ACCURATEDCT);
    std::optional<platform::Bytes> result;
    if (status == 0 && jpeg) result = platform::Bytes(jpeg, jpeg + jpegSize);
    tjFree(jpeg);
    tjDestroy(compressor);
    return result;
}

}  // namespace orvel::app
