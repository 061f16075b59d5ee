/*
 * Builds the volume controls for the entry's device: a button on each side of an optional level
 * display. VolumeStrip first rejects entries that have nothing to control, then assembles the
 * level from the known percentage, and volumeButton makes both buttons from an action. The family
 * only affects the bar's width and whether the number is shown.
 */
#include "views/volume_strip.h"

#include <string>

#include "intents/playback_intent.h"

namespace orvel {
namespace {

using namespace ui;

// The action decides the intent, the spoken wording and the id together. Any action other than
// volumeDown is worded as up, so this suits only the two volume actions. The wording ends in a
// space because the device name is appended directly.
View volumeButton(OrvelPlaybackAction action, const char* symbolName, const std::string& deviceName) {
    const char* what = action == OrvelPlaybackAction::volumeDown ? "Volume Down on " : "Volume Up on ";
    return intentButton(toIntent(OrvelPlaybackIntent{action}), symbol(symbolName))
        .accessibilityLabel(what + deviceName)
        .buttonStyle(ButtonStyle::plain)
        .id(std::string("volume.").append(platform::rawValue(action)));
}

}  // namespace

std::optional<View> VolumeStrip(const OrvelNowPlayingEntry& entry, platform::WidgetFamily family) {
    // The device is tested before its field is read, and the checks also cover every use of
    // entry.device below.
    if (entry.state == PlaybackSnapshot::State::idle || !entry.device || !entry.device->supportsVolume) {
        return std::nullopt;
    }
    const bool small = family == platform::WidgetFamily::systemSmall;
    View level = emptyView();
    // The percentage may be unknown even when the device supports volume; the strip then shows the
    // two buttons with an empty view between them.
    if (const std::optional<std::int64_t>& percent = entry.device->volumePercent) {
        // The raw value goes to the bar; the bar itself pins what it draws to 0…100.
        View bar = progressView(static_cast<double>(*percent), 100).tint(Color::white()).frame(small ? 30 : 52, std::nullopt).id("volume.bar");
        // The minimum width of 28 points with trailing alignment keeps the layout steady as the
        // text goes from "9%" to "10%".
        View label = small ? emptyView()
                           : text(std::to_string(*percent) + "%")
                                 .monospacedDigit()
                                 .frame(FlexibleFrame{.minWidth = 28, .alignment = Alignment::trailing})
                                 .id("volume.percent");
        // A group adds no layout of its own, so the bar and the number become direct children of
        // the outer stack and take its spacing of 8.
        level = group({std::move(bar), std::move(label)});
    }
    return hstack(VerticalAlignment::center, 8,
                  {
                      volumeButton(OrvelPlaybackAction::volumeDown, "speaker.wave.1.fill", entry.device->name),
                      std::move(level),
                      volumeButton(OrvelPlaybackAction::volumeUp, "speaker.wave.3.fill", entry.device->name),
                  })
        .font(Font::textStyle(TextStyle::caption).weight(FontWeight::semibold))
        .foregroundColor(Color::white())
        .buttonStyle(ButtonStyle::plain)
        .shadow(Color::black(0.9), 3, 0, 0)
        .id("volumeStrip");
}

}  // namespace orvel
