#include <gtest/gtest.h>

#include "views/widget_rendering.h"
#include "widget_view_fixture.h"

namespace orvel::testing_views {
namespace {

// The picture is the widget's outline: opaque inside, transparent in the rounded-off corners.
TEST(WidgetRendering, DrawsInsideTheRoundedOutlineAtTheScale) {
    for (double scale : {1.0, 2.0}) {
        for (WidgetFamily family : allFamilies) {
            SCOPED_TRACE(familyName(family) + " @" + std::to_string(scale));
            LaidOutWidget widget = layOut(richEntry(), family);
            ui::RenderedFrame frame = renderWidget(widget.tree, scale, renderNow());
            const ui::Size size = widget.tree.size;
            ASSERT_EQ(frame.pixelWidth(), static_cast<int>(size.width * scale));
            ASSERT_EQ(frame.pixelHeight(), static_cast<int>(size.height * scale));
            const int right = frame.pixelWidth() - 1;
            const int bottom = frame.pixelHeight() - 1;
            for (auto [x, y] : {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom}, std::pair{right, bottom}}) {
                EXPECT_EQ(frame.pixel(x, y).alpha, 0) << x << "," << y;
            }
            // Just past the corners along the edges: covered (the blurred background fades a little
            // towards the widget's edges, by design), and opaque in the middle.
            const int radius = static_cast<int>(widgetCornerRadius * scale);
            EXPECT_GT(frame.pixel(radius + 2, 1).alpha, 200);
            EXPECT_GT(frame.pixel(1, bottom - radius - 2).alpha, 200);
            EXPECT_EQ(frame.pixel(right / 2, bottom / 2).alpha, 255);
        }
    }
}

// The artwork keeps its colours on the way from the bytes to the picture (no channel swapped).
TEST(WidgetRendering, ArtworkCardShowsTheArtworksColours) {
    struct Case {
        std::uint8_t red, green, blue;
    };
    for (const Case& c : {Case{255, 0, 0}, Case{0, 0, 255}, Case{20, 200, 60}}) {
        OrvelNowPlayingEntry entry = richEntry();
        entry.artworkData = solidPNG(64, 64, c.red, c.green, c.blue);
        LaidOutWidget widget = layOut(entry, WidgetFamily::systemMedium, {364, 160});
        ui::RenderedFrame frame = renderWidget(widget.tree, 2, renderNow());
        const ui::PixelRGBA centre = frame.pixel(2 * 80, 2 * 80);  // the middle of the 136-point square at (12, 12)
        EXPECT_EQ(centre.alpha, 255);
        EXPECT_NEAR(centre.red, c.red, 2);
        EXPECT_NEAR(centre.green, c.green, 2);
        EXPECT_NEAR(centre.blue, c.blue, 2);
    }
}

}  // namespace
}  // namespace orvel::testing_views
