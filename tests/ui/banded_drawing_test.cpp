#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/banded_render.h"
#include "ui/layout.h"
#include "ui/live_redraw.h"
#include "ui/render.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using platform::Date;

const Date start = Date::fromSecondsSince1970(1'700'000'000);

// A busy picture (rings, stripes and a hard diagonal edge), so that averaging it on another grid
// or cutting a blur short changes pixels.
std::shared_ptr<ImagePixels> busyPicture(int side) {
    auto picture = std::make_shared<ImagePixels>();
    picture->width = side;
    picture->height = side;
    picture->stride = static_cast<std::size_t>(side) * 4;
    picture->pixels.resize(picture->stride * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint8_t* pixel = &picture->pixels[picture->stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4];
            const int ring = ((x - side / 2) * (x - side / 2) + (y - side / 3) * (y - side / 3)) / 97;
            pixel[0] = static_cast<std::uint8_t>(x > y ? 230 : 20 + (ring * 37) % 200);
            pixel[1] = static_cast<std::uint8_t>((y / 7) % 2 ? 180 : 40);
            pixel[2] = static_cast<std::uint8_t>((x * 255) / side);
            pixel[3] = 255;
        }
    }
    return picture;
}

View artworkBackground() {
    return image(busyPicture(640)).resizable().scaledToFill().frame(364, 382).clipped();
}

struct TreeCase {
    std::string name;
    std::function<View()> view;
    Size size{364, 382};
    bool clipToContainerShape = false;
};

std::vector<TreeCase> treeCases() {
    const View label = vstack(HorizontalAlignment::leading, 4, {
        text("Golden Hour").font(Font::textStyle(TextStyle::title3, FontDesign::rounded).weight(FontWeight::bold)),
        text("A subtitle long enough to wrap over two lines of the column").font(Font::textStyle(TextStyle::subheadline)),
        hstack({symbol("play.fill"), symbol("forward.fill"), symbol("plus.circle")}).font(Font::system(18)),
    });
    return {
        {"opaque blur, large radius", [] { return artworkBackground().blur(40, BlurOpacity::opaque); }},
        {"transparent blur, large radius",
         [] { return image(busyPicture(640)).resizable().frame(200, 260).blur(30).frame(364, 382); }},
        {"transparent blur, medium radius",
         [] { return image(busyPicture(320)).resizable().frame(220, 300).blur(4).frame(364, 382); }},
        {"transparent blur, small radius",
         [] { return image(busyPicture(320)).resizable().frame(220, 300).blur(1.2).frame(364, 382); }},
        {"opaque blur, small radius", [] { return artworkBackground().blur(3, BlurOpacity::opaque); }},
        {"shadow with an offset",
         [] {
             return image(busyPicture(640)).resizable().frame(172, 172).clipShape(roundedRectangle(14))
                 .shadow(Color::black(0.45), 18, 0, 9).frame(364, 382);
         }},
        {"small shadow",
         [] { return fill(circle(), Color::white()).frame(60, 240).shadow(Color::black(0.6), 2.5, 3, 1.5).frame(364, 382); }},
        {"text and symbols", [label] { return label.foregroundColor(Color::white()).padding(Edge::all, 14).background(color(Color::systemIndigo)); }},
        {"picture scaled down strongly",
         [] { return vstack(HorizontalAlignment::center, 3, {image(busyPicture(640)).resizable().frame(38, 38),
                                                              image(busyPicture(640)).resizable().frame(300, 300)}); }},
        {"opacity group and a disabled button",
         [label] {
             return zstack({gradient(linearGradient({Color::systemPurple, Color::systemBlue}, UnitPoint::topLeading,
                                                    UnitPoint::bottomTrailing)),
                            vstack({label.opacity(0.6), intentButton({}, fill(capsule(), Color::white()).frame(200, 150)).disabled()})});
         }},
        {"scaled and clipped",
         [] {
             return image(busyPicture(320)).resizable().frame(240, 240).clipShape(roundedRectangle(40, CornerStyle::continuous))
                 .scaleEffect(1.3).frame(364, 382);
         }},
        {"shadow around a blur",
         [] {
             return image(busyPicture(320)).resizable().frame(200, 200).blur(9).shadow(Color::black(0.5), 12, 4, 6).frame(364, 382);
         }},
        {"live progress and timer over a blurred picture",
         [] {
             return zstack({artworkBackground().blur(40, BlurOpacity::opaque),
                            vstack(HorizontalAlignment::leading, 3, {
                                progressView(start, start.addingSeconds(200)).tint(Color::white()),
                                hstack({timerText(start), spacer(), text("3:20")}).font(Font::textStyle(TextStyle::caption2))
                                    .monospacedDigit().foregroundColor(Color::white(0.7)),
                            }).padding(Edge::all, 40)});
         }},
        {"widget outline", [] { return artworkBackground().blur(40, BlurOpacity::opaque); }, {364, 382}, true},
        {"short frame", [label] { return label.padding(Edge::all, 8).background(color(Color::black(0.4)).blur(6)); }, {364, 60}},
    };
}

// Pixels differing by more than `tolerance` in a channel, with the first one for the message.
struct Difference {
    int pixels = 0;
    std::string first;
};

Difference compare(const RenderedFrame& expected, const RenderedFrame& actual, int tolerance = 0) {
    Difference difference;
    if (expected.pixelWidth() != actual.pixelWidth() || expected.pixelHeight() != actual.pixelHeight()) {
        return {1, "sizes differ"};
    }
    for (int y = 0; y < expected.pixelHeight(); ++y) {
        for (int x = 0; x < expected.pixelWidth(); ++x) {
            const PixelRGBA a = expected.pixel(x, y);
            const PixelRGBA b = actual.pixel(x, y);
            if (std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
                std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance) {
                continue;
            }
            if (difference.pixels++ == 0) {
                difference.first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.red) + " " +
                                   std::to_string(a.green) + " " + std::to_string(a.blue) + " " + std::to_string(a.alpha) +
                                   " against " + std::to_string(b.red) + " " + std::to_string(b.green) + " " +
                                   std::to_string(b.blue) + " " + std::to_string(b.alpha);
            }
        }
    }
    return difference;
}

RenderOptions optionsFor(const TreeCase& test, int bands, Date now = start.addingSeconds(61)) {
    return RenderOptions{.scale = 2, .now = now, .clipToContainerShape = test.clipToContainerShape, .drawingBands = bands};
}

// Small frames come from the heap, larger ones from a mapping of their own on a huge-page
// boundary; sizes on and off page and huge-page multiples. Every byte starts zeroed and can be
// written (a mapping cut short would fault).
TEST(BandedDrawingTest, FrameSurfacesOfEverySizeStartTransparentAndHoldEveryRow) {
    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{3, 3}, Size{700, 700}, Size{1001, 600}, Size{1024, 512}, Size{1024, 1024}, Size{1500, 1101}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        cairo_surface_t* surface = createFrameSurface(size.width, size.height);
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        const FramePixels pixels = framePixels(surface);
        EXPECT_EQ(pixels.width, size.width);
        EXPECT_EQ(pixels.height, size.height);
        const std::size_t bytes = static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height);
        std::size_t nonZero = 0;
        for (std::size_t index = 0; index < bytes; ++index) nonZero += pixels.data[index] != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 0u);
        std::memset(cairo_image_surface_get_data(surface), 0xff, bytes);
        cairo_surface_mark_dirty(surface);
        cairo_surface_destroy(surface);
    }
}

// Band counts whose edges fall on and off the reduced grids of the effects (764 rows: 2 × 382,
// 3 × 254.7, 7 × 109.1, 8 × 95.5, 13 × 58.8), down to bands narrower than an effect's reach.
//
// Within two steps per channel, not exactly: Cairo hands a scaled picture to pixman as a 16.16
// fixed-point transform fitted at the middle of each drawing's extents, which a band's clip
// moves, so a bilinear sample can land 1/65536 of a pixel elsewhere and its weight (7 bits) one
// step off: at most 1/128 of the contrast between neighbouring texels, under two levels, and
// then truncated. Blurs and shadows average such pixels, which does not widen the difference.
// A band cut short of a blur's reach, or reduced on another grid, differs by far more.
TEST(BandedDrawingTest, EveryBandCountGivesTheOnePassPicture) {
    for (const TreeCase& test : treeCases()) {
        SCOPED_TRACE(test.name);
        const LaidOutTree tree = layoutView(test.view(), test.size);
        const RenderedFrame onePass = renderTree(tree, optionsFor(test, 1));
        for (int bands : {2, 3, 7, 8, 13}) {
            SCOPED_TRACE(bands);
            const Difference difference = compare(onePass, renderTree(tree, optionsFor(test, bands)), 2);
            EXPECT_EQ(difference.pixels, 0) << difference.first;
        }
    }
}

// The frame is not all transparent or all one colour: a blank picture would pass the comparison.
TEST(BandedDrawingTest, TheComparedPicturesHaveContent) {
    for (const TreeCase& test : treeCases()) {
        SCOPED_TRACE(test.name);
        const RenderedFrame frame = renderTree(layoutView(test.view(), test.size), optionsFor(test, 1));
        const PixelRGBA corner = frame.pixel(frame.pixelWidth() / 2, frame.pixelHeight() / 2);
        int differing = 0;
        for (int y = 0; y < frame.pixelHeight(); y += 5) {
            for (int x = 0; x < frame.pixelWidth(); x += 5) differing += frame.pixel(x, y) == corner ? 0 : 1;
        }
        EXPECT_GT(differing, 50);
    }
}

// A frame drawn in bands keeps a patch per band under a live element that crosses bands; a
// live redraw from those patches equals a fresh frame at the later time.
TEST(BandedDrawingTest, LiveRedrawOfABandedFrameEqualsAFreshFrame) {
    const TreeCase crossing{"progress and timer crossing band edges", [] {
        return zstack({gradient(linearGradient({Color::systemIndigo, Color::systemBlue}, UnitPoint::top, UnitPoint::bottom)),
                       vstack(HorizontalAlignment::leading, 0, {
                           progressView(start, start.addingSeconds(200)).tint(Color::white()).frame(300, 40),
                           timerText(start).font(Font::system(40)).foregroundColor(Color::white()),
                       }).overlay(fill(circle(), Color::white(0.4)).frame(30, 30).shadow(Color::black(0.5), 6, 0, 3))});
    }, {320, 100}};
    const LaidOutTree tree = layoutView(crossing.view(), crossing.size);
    for (int bands : {1, 3, 9}) {
        SCOPED_TRACE(bands);
        RenderedFrame frame = renderTree(tree, optionsFor(crossing, bands, start.addingSeconds(5)));
        for (double later : {75.0, 3700.0}) {
            SCOPED_TRACE(later);
            redrawLiveElements(frame, tree, start.addingSeconds(later));
            const Difference difference = compare(renderTree(tree, optionsFor(crossing, 1, start.addingSeconds(later))), frame);
            EXPECT_EQ(difference.pixels, 0) << difference.first;
        }
    }
}

// A live element under a blur has no pixels of its own to patch: the redraw draws the frame again.
TEST(BandedDrawingTest, LiveRedrawUpdatesALiveElementUnderABlur) {
    const View blurred = vstack({
        progressView(start, start.addingSeconds(200)).tint(Color::white()).frame(300, 20),
        timerText(start).font(Font::system(40)).foregroundColor(Color::white()),
    }).blur(2).background(color(Color::black()));
    const LaidOutTree tree = layoutView(blurred, {320, 100});
    RenderedFrame frame = renderTree(tree, {.scale = 2, .now = start.addingSeconds(5), .clipToContainerShape = false});
    redrawLiveElements(frame, tree, start.addingSeconds(150));
    const RenderedFrame fresh = renderTree(tree, {.scale = 2, .now = start.addingSeconds(150), .clipToContainerShape = false});
    const Difference difference = compare(fresh, frame);
    EXPECT_EQ(difference.pixels, 0) << difference.first;
}

}  // namespace
}  // namespace orvel::ui
