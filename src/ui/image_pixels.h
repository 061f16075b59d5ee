#pragma once
#include "platform/image/image_source.h"

namespace orvel::ui {

// Decoded pixels as the toolkit draws them (either byte order); one pixel is one point.
using ImagePixels = platform::DecodedImage;

}  // namespace orvel::ui
