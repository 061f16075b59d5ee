/*
 * Layers a white music note over a diagonal gradient from indigo through purple to blue; the
 * gradient comes first in the stack so that it lies behind the note.
 */
#include "views/fallback_artwork.h"

namespace orvel {

ui::View FallbackArtwork() {
    using namespace ui;
    return zstack(Alignment::center,
                  {
                      gradient(linearGradient({Color::systemIndigo, Color::systemPurple, Color::systemBlue},
                                              UnitPoint::topLeading, UnitPoint::bottomTrailing)),
                      symbol("music.note").font(Font::system(38, FontWeight::medium)).foregroundColor(Color::white(0.9)),
                  })
        .id("fallbackArtwork");
}

}  // namespace orvel
