/*
 * Renders small views and checks single pixels where geometry fixes the expected colour or
 * opacity. Most tests go through draw, which lays out a view at a given size and renders it; those
 * that need the position of an element keep the laid-out tree and look the element up by its id.
 * Points are turned into pixels by at, while loops over whole frames work in pixels and divide or
 * multiply by the scale themselves. Exact values are demanded where a pixel is fully covered or
 * empty, and tolerances are used where blur, blending or antialiasing is involved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "ui/layout.h"
#include "ui/render.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using platform::Date;

// The time is fixed so that the result does not depend on the clock, and the container's clip is
// off so that the corners of a test view stay visible.
RenderOptions plain(double scale = 2) {
    return RenderOptions{.scale = scale, .now = Date::fromSecondsSince1970(1'000'000), .clipToContainerShape = false};
}

RenderedFrame draw(const View& view, Size size, RenderOptions options = plain()) {
    return renderTree(layoutView(view, size), options);
}

// Pixel at a point (in points) of a frame drawn at scale 2.
PixelRGBA at(const RenderedFrame& frame, double x, double y) {
    // Truncates to the pixel containing the point: at scale 2, x = 62 is pixel 124 and x = 79.8 is
    // pixel 159. The frame's own scale is used, so other scales work too.
    return frame.pixel(static_cast<int>(x * frame.scale()), static_cast<int>(y * frame.scale()));
}

TEST(RenderTest, SurfaceFollowsTheDeviceScale) {
    for (double scale : {1.0, 2.0, 3.0}) {
        RenderedFrame frame = draw(color(Color::white()), {170, 170}, plain(scale));
        EXPECT_EQ(frame.pixelWidth(), static_cast<int>(170 * scale));
        EXPECT_EQ(frame.pixelHeight(), static_cast<int>(170 * scale));
        EXPECT_EQ(frame.pixel(10, 10), (PixelRGBA{255, 255, 255, 255}));
    }
}

TEST(RenderTest, GradientRunsBetweenItsUnitPoints) {
    // Red at the start point, blue at the end point, half and half between them.
    struct Case {
        // The middle points lie halfway along the gradient but off the centre of the square. In
        // the diagonal case (70, 10) projects to (70 + 10) / 160 = 0.5, so a gradient running in
        // the wrong direction would not give an even mix there.
        std::string name;
        UnitPoint start;
        UnitPoint end;
        Point red;
        Point blue;
        Point middle;
    } cases[] = {
        {"leading to trailing", UnitPoint::leading, UnitPoint::trailing, {0.2, 40}, {79.8, 40}, {40, 10}},
        {"top to bottom", UnitPoint::top, UnitPoint::bottom, {40, 0.2}, {40, 79.8}, {10, 40}},
        {"bottom to top", UnitPoint::bottom, UnitPoint::top, {40, 79.8}, {40, 0.2}, {70, 40}},
        {"diagonal", UnitPoint::topLeading, UnitPoint::bottomTrailing, {0.2, 0.2}, {79.8, 79.8}, {70, 10}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Enlarged by 1.15 and cut back to 80 x 80, so the end colours move out of view. Only the
        // middle is compared for this frame; the ends are read from the unscaled one.
        RenderedFrame frame = draw(gradient(linearGradient({Color::sRGB(1, 0, 0), Color::sRGB(0, 0, 1)}, test.start, test.end))
                                       .scaleEffect(1.15).frame(80, 80).clipped(),
                                   {80, 80});
        RenderedFrame flat = draw(gradient(linearGradient({Color::sRGB(1, 0, 0), Color::sRGB(0, 0, 1)}, test.start, test.end)), {80, 80});
        // The end points fall in the outermost pixels: 0.2 pt is pixel 0 and 79.8 pt is pixel 159
        // of 160.
        PixelRGBA red = at(flat, test.red.x, test.red.y);
        PixelRGBA blue = at(flat, test.blue.x, test.blue.y);
        PixelRGBA middle = at(flat, test.middle.x, test.middle.y);
        EXPECT_GT(red.red, 250);
        EXPECT_LT(red.blue, 5);
        EXPECT_GT(blue.blue, 250);
        EXPECT_LT(blue.red, 5);
        EXPECT_NEAR(middle.red, 128, 4);
        EXPECT_NEAR(middle.blue, 128, 4);
        // Scaled about its centre, the middle stays where it was.
        EXPECT_NEAR(at(frame, test.middle.x, test.middle.y).red, 128, 4);
    }
}

TEST(RenderTest, BlurSpreadsPastTheEdgeAndFades) {
    // Centred in 100 x 100, the square covers 40 to 60 on both axes. With a radius of 4, x = 62 is
    // 2 pt outside its edge and x = 80 is 20 pt outside.
    View square = color(Color::white()).frame(20, 20);
    RenderedFrame sharp = draw(square.frame(100, 100), {100, 100});
    RenderedFrame blurred = draw(square.blur(4).frame(100, 100), {100, 100});
    EXPECT_EQ(at(sharp, 62, 50).alpha, 0);
    EXPECT_GT(at(blurred, 62, 50).alpha, 30);   // about half a σ outside
    EXPECT_EQ(at(blurred, 80, 50).alpha, 0);    // beyond 3σ nothing
    EXPECT_GT(at(blurred, 50, 50).alpha, 240);  // the middle stays solid
    EXPECT_LT(at(blurred, 60, 50).alpha, 200);  // the edge fades
    // Opaque: nothing leaves the bounds and nothing inside is see-through.
    RenderedFrame opaque = draw(square.blur(4, BlurOpacity::opaque).frame(100, 100), {100, 100});
    EXPECT_EQ(at(opaque, 62, 50).alpha, 0);
    // This point is 1 pt inside two edges at once, where the ordinary blur would leave well under
    // half of the alpha.
    EXPECT_EQ(at(opaque, 41, 41).alpha, 255);
}

TEST(RenderTest, LargeBlursMatchTheirExactlyComputedSpread) {
    // Large radii run on a reduced copy; the spread must still follow σ = radius.
    View square = color(Color::white()).frame(100, 100);
    // The square covers 100 to 200. Its far edge is 100 pt from the near one, more than 4σ, so at
    // x = 200 the square acts like a half-plane.
    RenderedFrame frame = draw(square.blur(24).frame(300, 300), {300, 300});
    // At the edge a Gaussian-blurred half-plane is at 50 %; one σ outside at about 16 %.
    EXPECT_NEAR(at(frame, 200, 150).alpha, 128, 20);
    // 255 * 0.16 is 40.8, so values from 26 to 55 pass.
    EXPECT_NEAR(at(frame, 224, 150).alpha, 255 * 0.16, 15);
    // At 80 pt from the edge this is past 3σ, which is 72 pt, and the blur must have ended.
    EXPECT_EQ(at(frame, 280, 150).alpha, 0);
}

TEST(RenderTest, ClipShapeCutsTheContinuousCorner) {
    RenderedFrame frame = draw(color(Color::white()).frame(100, 100).clipShape(roundedRectangle(20)), {100, 100});
    EXPECT_EQ(at(frame, 0.5, 0.5).alpha, 0);
    EXPECT_EQ(at(frame, 4, 4).alpha, 0);       // a circular corner of 20 would cover (5.9, 5.9) outwards
    EXPECT_EQ(at(frame, 50, 0.5).alpha, 255);  // straight edges are untouched
    EXPECT_EQ(at(frame, 50, 50).alpha, 255);
    // The continuous corner starts bending 1.53 r from the corner, where a circular one of the
    // same radius is still straight: at 22 pt along the top edge part of the first row is cut.
    EXPECT_LT(frame.pixel(2 * 22, 0).alpha, 250);
    // The bend ends at 1.53 * 20 = 30.6 pt, so at 32 pt the edge is straight again and fully
    // covered.
    EXPECT_EQ(frame.pixel(2 * 32, 0).alpha, 255);
    RenderedFrame circular = draw(color(Color::white()).frame(100, 100).clipShape(roundedRectangle(20, CornerStyle::circular)), {100, 100});
    // A circular corner of radius 20 ends at 20 pt, which leaves this pixel at 22 pt whole. The
    // same pixel is cut in the continuous shape above, so the pair tells the two styles apart.
    EXPECT_EQ(circular.pixel(2 * 22, 0).alpha, 255);
}

TEST(RenderTest, StrokeBorderStaysInside) {
    // The box covers 30 to 70, so a border of 4 drawn inside it fills 30 to 34. A stroke centred
    // on the edge would fill 28 to 32 and fail both at 29.5 and at 33.5.
    View box = strokeBorder(rectangle(), Color::white(), 4).frame(40, 40).frame(100, 100);
    RenderedFrame frame = draw(box, {100, 100});
    EXPECT_EQ(at(frame, 29.5, 50).alpha, 0);    // just outside the left edge
    EXPECT_EQ(at(frame, 30.5, 50).alpha, 255);  // the stroke's outer half-width is inside
    EXPECT_EQ(at(frame, 33.5, 50).alpha, 255);
    EXPECT_EQ(at(frame, 34.5, 50).alpha, 0);    // the middle is empty
}

TEST(RenderTest, ShadowIsOffsetBehindItsContent) {
    // The square covers 40 to 60 and its shadow, moved right by 10, covers 50 to 70 before
    // blurring. So x = 65 shows shadow alone, x = 50 lies under the square, and x = 35 is clear of
    // both.
    View square = color(Color::white()).frame(20, 20).shadow(Color::black(), 2, 10, 0).frame(100, 100);
    RenderedFrame frame = draw(square, {100, 100});
    PixelRGBA right = at(frame, 65, 50);
    EXPECT_GT(right.alpha, 200);
    EXPECT_LT(right.red, 10);  // black shadow
    EXPECT_EQ(at(frame, 35, 50).alpha, 0);
    EXPECT_EQ(at(frame, 50, 50), (PixelRGBA{255, 255, 255, 255}));  // content drawn over its shadow
}

TEST(RenderTest, SymbolIsDrawnInsideItsFrame) {
    for (const char* name : {"music.note", "play.fill", "pause.fill", "backward.fill", "forward.fill", "plus.circle",
                             "checkmark.circle.fill", "speaker.wave.1.fill", "speaker.wave.3.fill", "hifispeaker.2.fill",
                             "arrow.triangle.2.circlepath"}) {
        SCOPED_TRACE(name);
        LaidOutTree tree = layoutView(symbol(name).font(Font::system(20)).foregroundColor(Color::white()).id("symbol")
                                          .frame(100, 100, Alignment::topLeading),
                                      {100, 100});
        // The symbol's frame is looked up in the same tree that is rendered, so the two cannot
        // differ in layout.
        Rect frame = testing::frameOf(tree, "symbol");
        RenderedFrame drawn = renderTree(tree, plain());
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < drawn.pixelHeight(); ++y) {
            for (int x = 0; x < drawn.pixelWidth(); ++x) {
                if (drawn.pixel(x, y).alpha == 0) continue;
                // Pixels are converted back to points with the scale of 2 that plain() sets by
                // default; the two must change together.
                const bool within = frame.contains({x / 2.0, y / 2.0});
                (within ? inside : outside) += 1;
            }
        }
        // Without this check a symbol that draws nothing would pass, since it leaves nothing
        // outside either.
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
    }
}

TEST(RenderTest, PaletteSymbolDrawsItsTwoLayers) {
    // Written as fractions of 255 so that the rendered bytes can be compared exactly with 30, 215
    // and 96.
    const Color green = Color::sRGB(30 / 255.0, 215 / 255.0, 96 / 255.0);
    LaidOutTree tree = layoutView(symbol("checkmark.circle.fill").symbolRenderingMode(SymbolRenderingMode::palette)
                                      .foregroundStyle(Color::black(), green).font(Font::system(40)).id("symbol"),
                                  {48, 48});
    RenderedFrame frame = renderTree(tree, plain());
    Rect symbolFrame = testing::frameOf(tree, "symbol");
    // The disc near its rim is green; the check crosses the middle in black.
    PixelRGBA rim = at(frame, symbolFrame.midX(), symbolFrame.y + symbolFrame.height * 0.15);
    EXPECT_EQ(rim, (PixelRGBA{30, 215, 96, 255}));
    int black = 0;
    // A step of 0.5 pt is one pixel at scale 2, so the scan line is read without gaps.
    for (double x = symbolFrame.x; x < symbolFrame.maxX(); x += 0.5) {
        PixelRGBA pixel = at(frame, x, symbolFrame.midY() + 2);
        // The green disc has 215 in this channel, so an opaque pixel below 40 belongs to the
        // check. Requiring full alpha leaves out antialiased edges of the symbol.
        if (pixel.alpha == 255 && pixel.green < 40) ++black;
    }
    EXPECT_GT(black, 3);
}

TEST(RenderTest, PicturesKeepTheirColoursInEitherByteOrderAndAtEveryReduction) {
    // Left half red, right half translucent blue (premultiplied), in the order the decoder gives.
    auto halves = [](platform::PixelLayout layout) {
        auto picture = std::make_shared<ImagePixels>();
        picture->width = 240;
        picture->height = 120;
        picture->stride = 240 * 4;
        picture->pixels.resize(picture->stride * 120);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 240; ++x) {
                std::uint8_t* pixel = &picture->pixels[picture->stride * y + x * 4];
                // The right half is full blue at about half opacity: premultiplied, both blue and
                // alpha are 128.
                const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(x < 120 ? 255 : 0), 0,
                                              static_cast<std::uint8_t>(x < 120 ? 0 : 128), static_cast<std::uint8_t>(x < 120 ? 255 : 128)};
                if (layout == platform::PixelLayout::rgbaPremultiplied) {
                    std::copy(rgba, rgba + 4, pixel);
                } else {
                    // Cairo's format is a 32-bit word in the machine's own byte order with alpha
                    // in the top bits. Building the word and copying it gives the right bytes on
                    // any machine; on a little-endian one they are blue, green, red, alpha.
                    const std::uint32_t word = (std::uint32_t{rgba[3]} << 24) | (std::uint32_t{rgba[0]} << 16) |
                                               (std::uint32_t{rgba[1]} << 8) | rgba[2];
                    std::memcpy(pixel, &word, 4);
                }
            }
        }
        picture->layout = layout;
        return picture;
    };
    for (auto layout : {platform::PixelLayout::rgbaPremultiplied, platform::PixelLayout::cairoArgb32}) {
        // Shown at 1, 1/2, 1/5 and 1/12 of its pixels: whole, halved, averaged, halved and averaged.
        for (double width : {120.0, 60.0, 24.0, 10.0}) {
            SCOPED_TRACE(width);
            RenderedFrame frame = draw(image(halves(layout)).resizable().frame(width, width / 2), {width, width / 2}, plain(1));
            // The view is half as high as it is wide, so a quarter of the width is its middle row:
            // 15 of 30 for a width of 60.
            const int middle = static_cast<int>(width / 4);
            // The colours meet at half the width. Sampling at 0.2 and 0.8 stays clear of the seam
            // even at width 10, where the pixels are 2 and 8.
            EXPECT_EQ(frame.pixel(static_cast<int>(width * 0.2), middle), (PixelRGBA{255, 0, 0, 255}));
            PixelRGBA blue = frame.pixel(static_cast<int>(width * 0.8), middle);
            EXPECT_NEAR(blue.blue, 128, 1);
            EXPECT_NEAR(blue.alpha, 128, 1);
            // Red and blue swapped by a misread byte order would show up here.
            EXPECT_EQ(blue.red, 0);
        }
    }
}

TEST(RenderTest, ClippedContentNeverDrawsOutsideTheClip) {
    // A fixed seed makes a failing trial repeatable, and the trial number in the message
    // identifies it.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> length(0, 80);
    for (int trial = 0; trial < 16; ++trial) {
        std::vector<View> layers;
        for (int index = 0; index < 4; ++index) {
            // Layers reach 160 pt a side, with shadow radii up to 8 and leading padding up to 80,
            // so many of them extend well past the 60 x 40 clip.
            layers.push_back(color(Color::white()).frame(length(random) * 2, length(random) * 2).shadow(Color::black(), length(random) / 10)
                                 .padding(Edge::leading, length(random)));
        }
        // Sizes run from 8 to 48, and fixedSize keeps the text at its natural width instead of
        // fitting it to the clip.
        layers.push_back(text("Overflowing text that is long").font(Font::system(length(random) / 2 + 8)).fixedSize());
        // Odd trials clip to a rectangle, even ones to rounded corners with a radius of up to 20,
        // half the clip's height.
        const Shape shape = trial % 2 ? rectangle() : roundedRectangle(length(random) / 4);
        LaidOutTree tree = layoutView(zstack(Alignment::topLeading, layers).frame(60, 40).clipShape(shape).id("clip")
                                          .frame(200, 200),
                                      {200, 200});
        Rect clip = testing::frameOf(tree, "clip");
        RenderedFrame frame = renderTree(tree, plain());
        for (int y = 0; y < frame.pixelHeight(); y += 1) {
            for (int x = 0; x < frame.pixelWidth(); x += 1) {
                // Tests against the clip's bounding rectangle, with the right and bottom edges
                // excluded. For rounded shapes the cut corners count as within, so this loop says
                // nothing about them.
                const bool within = x >= clip.x * 2 && x < clip.maxX() * 2 && y >= clip.y * 2 && y < clip.maxY() * 2;
                if (!within) {
                    ASSERT_EQ(frame.pixel(x, y).alpha, 0) << "trial " << trial << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RenderTest, ContainerShapeAndContainerBackground) {
    // The content itself is clear, so whatever is visible comes from the container background.
    View widget = color(Color::clear).containerBackground(color(Color::white()));
    // clipToContainerShape is left at its default here, and the transparent corner expected below
    // relies on that default being on.
    RenderOptions options{.scale = 2, .containerCornerRadius = 22};
    RenderedFrame clippedFrame = draw(widget, {170, 170}, options);
    EXPECT_EQ(clippedFrame.pixel(1, 1).alpha, 0);
    EXPECT_EQ(at(clippedFrame, 85, 85).alpha, 255);
    // The remaining options stay the same, so only the skipped background can account for the
    // empty centre.
    options.containerBackground = ContainerBackgroundDrawing::skip;
    EXPECT_EQ(at(draw(widget, {170, 170}, options), 85, 85).alpha, 0);
}

TEST(RenderTest, DisabledButtonIsDimmed) {
    View face = color(Color::white()).frame(20, 20);
    RenderedFrame enabled = draw(intentButton({}, face), {20, 20});
    RenderedFrame disabled = draw(intentButton({}, face).disabled(), {20, 20});
    EXPECT_EQ(at(enabled, 10, 10).alpha, 255);
    // Half of 255 is 127.5, so a disabled button is expected at about 50 % opacity.
    EXPECT_NEAR(at(disabled, 10, 10).alpha, 128, 2);
}

}  // namespace
}  // namespace orvel::ui
