#include "ui/png_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/image/image_source.h"
#include "ui/layout.h"
#include "ui/view.h"

namespace orvel::ui {
namespace {

// Opaque, translucent and fully transparent areas, and colours that change from pixel to pixel
// (the filter works on neighbours). Tall frames are compressed in several bands of rows.
RenderedFrame sampleFrame(double height, double scale) {
    View view = zstack(Alignment::center,
                       {
                           gradient(linearGradient({Color::sRGB(1, 0.2, 0), Color::sRGB(0, 0.4, 1)}, UnitPoint::leading,
                                                   UnitPoint::trailing)),
                           fill(circle(), Color::white(0.35)).frame(30, 30),
                           fill(rectangle(), Color::black(0.8)).frame(10, 40),
                       });
    LaidOutTree tree = layoutView(view, {64, height});
    RenderOptions options;
    options.scale = scale;
    options.clipToContainerShape = true;
    options.containerCornerRadius = 12;
    return renderTree(tree, options);
}

TEST(PngEncoding, DecodesBackToTheFramesPixels) {
    for (auto [height, scale] : {std::pair{48.0, 1.0}, std::pair{48.0, 2.0}, std::pair{300.0, 2.0}}) {
        RenderedFrame frame = sampleFrame(height, scale);
        std::optional<platform::Bytes> png = encodePNG(frame);
        ASSERT_TRUE(png.has_value());
        std::optional<platform::DecodedImage> decoded = platform::decodeFullImage(*png);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, frame.pixelWidth());
        ASSERT_EQ(decoded->height, frame.pixelHeight());
        int transparent = 0, translucent = 0;
        for (int y = 0; y < decoded->height; ++y) {
            for (int x = 0; x < decoded->width; ++x) {
                const std::uint8_t* got = &decoded->pixels[static_cast<std::size_t>(y) * decoded->stride + x * 4];
                PixelRGBA want = frame.pixel(x, y);
                // Straight colour in the file loses a little precision in translucent pixels.
                ASSERT_LE(std::abs(got[0] - want.red), 1) << x << "," << y;
                ASSERT_LE(std::abs(got[1] - want.green), 1) << x << "," << y;
                ASSERT_LE(std::abs(got[2] - want.blue), 1) << x << "," << y;
                ASSERT_EQ(got[3], want.alpha) << x << "," << y;
                transparent += want.alpha == 0;
                translucent += want.alpha > 0 && want.alpha < 255;
            }
        }
        // The rounded corners are cut out and antialiased.
        EXPECT_GT(transparent, 0);
        EXPECT_GT(translucent, 0);
    }
}

TEST(PngEncoding, EmptyFrameGivesNothing) { EXPECT_FALSE(encodePNG(RenderedFrame()).has_value()); }

}  // namespace
}  // namespace orvel::ui
