#pragma once
#include <optional>

#include "platform/system/bytes.h"
#include "ui/render.h"

namespace orvel::ui {

// The frame as an 8-bit RGBA PNG, quickly: the Sub filter on every row and zlib's fastest level,
// with bands of rows compressed on several threads into one stream. Many times faster than
// Cairo's own PNG writer on a widget-sized frame, and the file is still small (a drawn widget
// compresses well). Nothing when the frame is empty.
std::optional<platform::Bytes> encodePNG(const RenderedFrame& frame);

}  // namespace orvel::ui
