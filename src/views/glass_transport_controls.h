#pragma once
#include "shared/playback_snapshot.h"
#include "ui/view.h"

namespace orvel {

// The row of circular playback buttons. Every dimension is a fixed multiple of `size`, the
// diameter of a skip button.
struct GlassTransportControls {
    PlaybackSnapshot::State state = PlaybackSnapshot::State::unavailable;
    double size = 0;
    friend bool operator==(const GlassTransportControls&, const GlassTransportControls&) = default;
};

ui::View body(const GlassTransportControls& controls);

}  // namespace orvel
