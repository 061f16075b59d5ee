/*
 * Builds a button that names the active device and asks for the next one, or returns nothing when
 * the entry is idle, has no device or plays on this computer.
 */
#include "views/device_chip.h"

#include "intents/playback_intent.h"

namespace orvel {

std::optional<ui::View> DeviceChip(const OrvelNowPlayingEntry& entry) {
    using namespace ui;
    if (entry.state == PlaybackSnapshot::State::idle || !entry.device) return std::nullopt;
    // A device without an id cannot be matched with this computer, so it still gets a chip.
    if (entry.device->id && *entry.device->id == thisComputerDeviceIdentifier) return std::nullopt;

    View label = hstack(VerticalAlignment::center, 4,
                        {
                            symbol("hifispeaker.2.fill"),
                            text(entry.device->name).lineLimit(1),
                            symbol("arrow.triangle.2.circlepath").font(Font::system(8, FontWeight::bold)),
                        })
                     .font(Font::textStyle(TextStyle::caption2).weight(FontWeight::semibold))
                     .foregroundColor(Color::white(0.85))
                     .padding(Edge::horizontal, 8)
                     .padding(Edge::vertical, 3)
                     .background(fill(capsule(CornerStyle::continuous), Color::white(0.14)));
    // The spoken label covers both name and action: a device called Kitchen gives "Switch from
    // Kitchen to the Next Device".
    return intentButton(toIntent(OrvelPlaybackIntent{OrvelPlaybackAction::nextDevice}), std::move(label))
        .accessibilityLabel("Switch from " + entry.device->name + " to the Next Device")
        .buttonStyle(ButtonStyle::plain)
        .id("deviceChip");
}

}  // namespace orvel
