#pragma once
#include <optional>
#include <string>

#include "platform/system/bytes.h"
#include "ui/render.h"

namespace orvel::ui {

// The frame as an 8-bit RGBA PNG, quickly: the Sub filter on every row and a run-length deflate,
// with bands of rows compressed on several threads into one stream. Many times faster than
// Cairo's own PNG writer on a widget-sized frame, and the file is still small (a drawn widget
// compresses well). Nothing when the frame is empty.
std::optional<platform::Bytes> encodePNG(const RenderedFrame& frame);

// The frame encoded so, replacing `path` atomically and readable by all, as a picture is; not
// flushed to the disk (a frame can be drawn again). False, with `path` as it was, when it cannot.
bool writePNG(const RenderedFrame& frame, const std::string& path);

}  // namespace orvel::ui
