#pragma once
#include "ui/view.h"

namespace orvel {

// The picture shown where there is no readable artwork: a gradient with a music note.
ui::View FallbackArtwork();

}  // namespace orvel
